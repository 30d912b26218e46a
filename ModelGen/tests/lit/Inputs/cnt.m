function y = cnt(u, id)
  % Counts its calls per id in the global N.
  global N
  if numel(N) < id
    N(id) = 0;
  end
  N(id) = N(id) + 1;
  y = u;
end
