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
  % Mixed magnitudes under a common scale factor, ending in "Columns 9 and 10:".
  w = (1:10) * 1000.5;
  old = fixed_point_format(true);
  fputs(f, evalc('w'));
  fixed_point_format(old);
  % Negative integers, and a complex row with zero parts.
  v = -(1:20) * 7;
  fputs(f, evalc('v'));
  c = [(1:10) * 1i, 1:10];
  fputs(f, evalc('c'));
  % A display followed directly by the column blocks of another matrix.
  fputs(f, evalc('x'));
  fputs(f, evalc('disp(-x)'));
  fputs(f, evalc('disp('''')'));
  fclose(f);
end
show('split.txt');
split_long_rows(0);
show('whole.txt');
