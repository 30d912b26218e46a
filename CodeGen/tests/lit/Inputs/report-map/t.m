s = 0;
for k = 1:3
  s = s + k;
end
disp(s)
