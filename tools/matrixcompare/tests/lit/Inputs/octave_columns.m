1;
% Wide matrices, split into column blocks and then once more in one piece.
% Output that is no terminal is 80 columns wide, so the split is fixed.
function show(name)
  f = fopen(name, 'w');
  x = 1:30;
  fputs(f, evalc('x'));
  y = reshape(1:60, 2, 30) / 4;
  fputs(f, evalc('y'));
  z = (1:20) * (1 - 2i);
  fputs(f, evalc('z'));
  % A display followed directly by the column blocks of another matrix.
  fputs(f, evalc('x'));
  fputs(f, evalc('disp(-x)'));
  fputs(f, evalc('disp('''')'));
  fclose(f);
end
show('split.txt');
split_long_rows(0);
show('whole.txt');
