s = 0;
for k = 1:12
  s = s + 0.5;
end
x = abs(s - 10) + 2;
disp(x)
