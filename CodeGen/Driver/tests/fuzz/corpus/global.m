global G
G = 1;
disp(G)
