function [m, i] = _max(x, varargin)
% [m, i] = max(x) and max(x, [], d), called with x and d: the largest
% elements along dimension d (the first non-singleton one without d) and
% their indices. Ties give the first index; NaN counts only where the whole
% slice is NaN, which gives NaN and index 1. m keeps the class of x, i is
% double.
if nargin < 2
  d = zqv_getfirstnonsingletondim(x);
else
  d = varargin{1};
end
m = zqv_submatrixdim(x, d, 1);
i = ones(size(m));
for k = 2:size(x, d)
  v = zqv_submatrixdim(x, d, k);
  if isfloat(x)
    t = v > m | (isnan(m) & ~isnan(v));
  else
    t = v > m;
  end
  m = zqv_iff(t, v, m);
  i = zqv_iff(t, k, i);
end
end
