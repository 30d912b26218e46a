v = [1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3];
n = 0;
while v < 10
  v = v + 4;
  n = n + 1;
end
m = n;
disp(m);
