s = 0;
for i = 1:10
  s = s + i;
end
t = s;
disp(t);
