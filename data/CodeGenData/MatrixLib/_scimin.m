function [m, i] = _scimin(x)
% [m, i] = min(x) in Scilab: the smallest element of the whole of x, the
% first in memory order on a tie. i is its row and column in a matrix, its
% position in a vector. NaN counts only where every element is NaN, which
% gives NaN and index 1. m keeps the class of x, i is double. Complex values
% compare by magnitude, then by phase angle.
b = x(1);
at = 1;
for k = 2:numel(x)
  v = x(k);
  if ~isreal(x)
    if abs(v) < abs(b) || (abs(v) == abs(b) && atan2(imag(v), real(v)) < atan2(imag(b), real(b))) || (isnan(b) && ~isnan(v))
      b = v;
      at = k;
    end
  elseif isfloat(x)
    if v < b || (isnan(b) && ~isnan(v))
      b = v;
      at = k;
    end
  elseif v < b
    b = v;
    at = k;
  end
end
m = b;
% One test per condition: a vector's known extent decides its test alone,
% even where another extent is open, so its index stays one number.
i = at;
if ndims(x) == 2
  if size(x, 1) ~= 1
    if size(x, 2) ~= 1
      i = [mod(at - 1, size(x, 1)) + 1, floor((at - 1) / size(x, 1)) + 1];
    end
  end
end
end
