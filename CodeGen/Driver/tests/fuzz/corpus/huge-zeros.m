x = zeros(1e20, 1);
