x = 42;
disp(x)
