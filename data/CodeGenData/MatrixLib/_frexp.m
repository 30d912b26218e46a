function [f, e] = _frexp(x)
% [f, e] = log2(x): x = f .* 2 .^ e with 0.5 <= abs(f) < 1, as C's frexp.
% 0, Inf and NaN give f = x and e = 0. log2 rounds up just below a power of
% two, so the exponent is corrected by one where f leaves [0.5, 1).
finite = isfinite(x) & x ~= 0;
a = zqv_iff(x < 0, -x, x);
e = zqv_iff(finite, floor(log2(a)) + 1, 0);
% Two steps: 2 ^ e alone overflows for the largest doubles.
f = x ./ 2 .^ (e - 1) / 2;
a = zqv_iff(f < 0, -f, f);
high = finite & a >= 1;
f = zqv_iff(high, f / 2, f);
e = e + high;
low = finite & a < 0.5;
f = zqv_iff(low, f * 2, f);
e = e - low;
end
