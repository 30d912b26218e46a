opts = {}; disp(1)
