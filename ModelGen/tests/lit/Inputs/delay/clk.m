function y = clk(u)
  % A step counter: 1 in the first step, 2 in the second, ...
  global N
  if isempty(N)
    N = 0;
  end
  N = N + 1;
  y = N;
end
