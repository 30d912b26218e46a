function r = f(n)
if n > 0
  r = f(n - 1);
else
  r = 0;
end
end
