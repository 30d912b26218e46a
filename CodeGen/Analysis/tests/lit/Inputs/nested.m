s = 0;
for i = 1:3
  for j = 1:4
    s = s + i * j;
  end
end
r = s;
disp(r);
