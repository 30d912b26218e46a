1;
% The same values, none with more than five significant digits, displayed in
% format short and in format long; each set goes to its own file.
function show(name)
  values = {
    [1.5 -2 0.25; 3 4.125 -0.5]
    [1 2 3; -4 5 600]
    [0.5; -0.0625; 12.75]
    [1+2i; 3-4.5i; -0.5i; 2]
    [Inf -Inf NaN 1.5]
    [-0 0]
    [1e-5 2.5e-3]
    [12345 0.5]
    [-1.5 -2.25; -0.125 -300]
    [1e5 2; 3 4]
    [100.5 -0.001]
    [-1e-5 2]
    int32([1 -2 300])
    uint8([0 255])
    [true false; false true]
    zeros(0, 3)
    [1+2i 0-1i; 3 4i]
    single([1.5 -2])
    (1:10) * 0.5
  };
  f = fopen(name, 'w');
  for k = 1:numel(values)
    v = values{k};
    fputs(f, evalc('v'));
  end
  fputs(f, evalc('disp(0.125)'));
  fputs(f, evalc('disp(-7.5)'));
  fputs(f, evalc('disp(1234.5)'));
  fputs(f, evalc('x = []'));
  fclose(f);
end
format short
show('short.txt');
format long
show('long.txt');
