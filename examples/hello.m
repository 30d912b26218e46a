% A first program for zqv-codegen.
x = 1;
disp(x);
