n = 2; for k = 1:2, n = n + 1; end; v = zeros(1, n); v(3) = n; disp(v)
