function y = rec(u)
  % Records every value it passes on in the global R.
  global R
  R(end + 1) = u;
  y = u;
end
