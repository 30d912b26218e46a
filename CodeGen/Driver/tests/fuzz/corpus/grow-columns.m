t = (0:100:800)'; tab = t; for i = 2:4, tab(:, i) = i; end; disp(size(tab)); disp(sum(tab(:)))
