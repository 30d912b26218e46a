a = [6 2 8; 3 5 2; 0 8 2]; b = [26; 8; -7]; a(:, length(a) + 1) = b; [r, c] = size(a); disp([r c]); disp(sum(a(:)))
