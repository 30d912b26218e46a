x = rand(3); disp(size(x)); y = rand(2, 3); disp(size(y))
