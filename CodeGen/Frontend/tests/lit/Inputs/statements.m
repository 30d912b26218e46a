% Every statement form of the grammar that compiles to C (the global,
% clear and cell forms are in statements-late.m).
a = 1, b = 2; c = 3
x = 1;
if x y = 1; end
if x, y = 1, end
if x
  y = 2;
elseif x > 1
  y = 3;
else
  y = 4;
end
while x
  if x, break; end
  continue
end
for i = 1:3
  y = i;
end
for (k = 1:3)
  y = k;
end
switch x
  case 1
    y = 1;
  case {2, 3}
    y = 2;
  otherwise
    y = 0;
  otherwise
    y = 5;
end
[m, n] = q(y);
[s t] = q(y);
y(end, :) = 0;
txt = 'text';
r.f.g = [txt 'x'];
if x, y = 1; else, y = 2; end
switch x, case 1, y = 1; otherwise; y = 0; end
if x, return, end
function [r, r2] = q(v)
  r = v;
  r2 = v;
  function z = nested()
    z = 1;
  end
end
function [] = e
end
function [o, ~] = w(~, b)
  o = b;
  return
end
