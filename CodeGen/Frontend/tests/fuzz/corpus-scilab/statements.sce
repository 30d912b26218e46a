if a then b = 1, elseif c, b = 2; else b = 3; end
for (i = 1:3) do s = s + i; end
while x < 3 do x = x + 1; end
global a b
clear c
