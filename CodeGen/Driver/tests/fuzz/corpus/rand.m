x = rand(3); disp(size(x)); y = rand(2, 3); disp(size(y))
k = randi(6, 2, 2); disp(size(k))
