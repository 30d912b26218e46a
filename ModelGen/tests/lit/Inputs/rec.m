function y = rec(u)
  % Appends the value to the global record R and passes it on.
  global R
  R(end + 1) = u;
  y = u;
end
