for k = 1:4, v(k) = k * k; end; disp(v)
