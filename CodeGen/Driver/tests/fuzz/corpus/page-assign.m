D = zeros(2, 2, 2); D(:, :, 1) = [1 2; 3 4]; disp(sum(D(:)))
