B = zeros(3, 3); B(2, :) = [1 2 3]; disp(B)
