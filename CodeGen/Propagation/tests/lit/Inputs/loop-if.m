a = 3;
s = 0;
for k = 1:3
  s = s + k * a;
end
if s > 10
  y = 1;
else
  y = 2;
end
disp(s)
disp(y)
