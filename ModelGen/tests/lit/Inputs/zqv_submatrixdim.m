function y = zqv_submatrixdim(x, d, idx)
  % Test stand-in: x indexed with idx along dimension d and fully along the
  % others; idx 0 gives one slice.
  if idx == 0
    idx = 1;
  end
  s = repmat({':'}, 1, max(ndims(x), d));
  s{d} = idx;
  y = x(s{:});
end
