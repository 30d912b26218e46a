s = 0;
for k = 1:2
  s = s + 0.5;
end
A = [1 2; 3 4] * s;
B = [5 6; 7 8] * s;
C = plus(A, B);
D = ldivide(A, B);
E = mtimes(A, B);
F = and(A > 1, B < 8);
G = not(A > 2);
disp(C)
disp(D)
disp(E)
disp(F)
disp(G)
