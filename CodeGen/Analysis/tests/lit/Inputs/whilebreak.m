k = 0;
n = 0;
while k < 10
  k = k + 1;
  if k == 3
    continue;
  end
  if k > 7
    break;
  end
  n = n + k;
end
m = n;
disp(m);
