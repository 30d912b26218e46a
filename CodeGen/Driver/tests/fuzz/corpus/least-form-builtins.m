x = num2str(3); disp(x)
x = linspace(0, 1, 3); disp(x)
x = isempty([]); disp(x)
