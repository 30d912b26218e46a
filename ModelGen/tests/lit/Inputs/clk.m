function y = clk(u)
  % A step counter: 1 on the first call, then 2, 3, ...
  global K
  if isempty(K)
    K = 0;
  end
  K = K + 1;
  y = K;
end
