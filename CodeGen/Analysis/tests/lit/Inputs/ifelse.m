a = 3;
if a > 2
  b = 1;
elseif a > 1
  b = 2;
else
  b = 3;
end
c = b;
