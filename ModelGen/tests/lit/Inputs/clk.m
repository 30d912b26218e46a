function y = clk(u)
  % A step counter: 1 on the first call, then 2, 3, ...
  global CLK
  if isempty(CLK)
    CLK = 0;
  end
  CLK = CLK + 1;
  y = CLK;
end
