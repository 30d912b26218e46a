function [m, i] = _max(x, varargin)
% [m, i] = max(x) and max(x, [], d), called with x and d: the largest
% elements along dimension d (the first non-singleton one without d) and
% their indices. Ties give the first index; NaN counts only where the whole
% slice is NaN, which gives NaN and index 1. m keeps the class of x, i is
% double. A matrix is walked in memory order, column by column; only
% floating values can be NaN. Complex values compare by magnitude, then by
% phase angle, where < and > would compare only their real parts.
if nargin < 2
  d = zqv_getfirstnonsingletondim(x);
else
  d = varargin{1};
end
if ndims(x) == 2 && d == 1
  m = x(1, :);
  i = ones(size(m));
  for j = 1:size(x, 2)
    b = x(1, j);
    at = 1;
    for k = 2:size(x, 1)
      v = x(k, j);
      if ~isreal(x)
        if abs(v) > abs(b) || (abs(v) == abs(b) && atan2(imag(v), real(v)) > atan2(imag(b), real(b))) || (isnan(b) && ~isnan(v))
          b = v;
          at = k;
        end
      elseif isfloat(x)
        if v > b || (isnan(b) && ~isnan(v))
          b = v;
          at = k;
        end
      elseif v > b
        b = v;
        at = k;
      end
    end
    m(j) = b;
    i(j) = at;
  end
elseif ndims(x) == 2 && d == 2
  m = x(:, 1);
  i = ones(size(m));
  for j = 2:size(x, 2)
    for k = 1:size(x, 1)
      v = x(k, j);
      if ~isreal(x)
        b = m(k);
        if abs(v) > abs(b) || (abs(v) == abs(b) && atan2(imag(v), real(v)) > atan2(imag(b), real(b))) || (isnan(b) && ~isnan(v))
          m(k) = v;
          i(k) = j;
        end
      elseif isfloat(x)
        if v > m(k) || (isnan(m(k)) && ~isnan(v))
          m(k) = v;
          i(k) = j;
        end
      elseif v > m(k)
        m(k) = v;
        i(k) = j;
      end
    end
  end
else
  m = zqv_submatrixdim(x, d, 1);
  i = ones(size(m));
  for k = 2:size(x, d)
    v = zqv_submatrixdim(x, d, k);
    if ~isreal(x)
      t = abs(v) > abs(m) | (abs(v) == abs(m) & atan2(imag(v), real(v)) > atan2(imag(m), real(m))) | (isnan(m) & ~isnan(v));
    elseif isfloat(x)
      t = v > m | (isnan(m) & ~isnan(v));
    else
      t = v > m;
    end
    m = zqv_iff(t, v, m);
    i = zqv_iff(t, k, i);
  end
end
end
