x = 2^3^2;
x = -2^2;
x = 2^-1*3;
x = a && b || c;
x = a:s:b;
x = 12;
x = a .\ b;
x = (a);
[a, b] = deal(x);
[a, b]
x = 1:b;
