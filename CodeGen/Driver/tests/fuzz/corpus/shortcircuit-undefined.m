x = zeros(1, 3);
if numel(x) == 2 && undefinedName == 1
  disp(1)
end
