static ZQV_INLINE $out_type ZQV_cos_$type($in1_type a) {
  /* cos x cosh y - i sin x sinh y. A real argument keeps a zero imaginary
     part, also a purely imaginary one, where sinh y overflows. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  if (y == 0) {
    r.r = ($out_rtype)cos(x);
    r.i = ($out_rtype)(x < 0 ? y : -y);
    return r;
  }
  if (x == 0) {
    r.r = ($out_rtype)cosh(y);
    r.i = ($out_rtype)(y < 0 ? x : -x);
    return r;
  }
  r.r = ($out_rtype)(cos(x) * cosh(y));
  r.i = ($out_rtype)(-sin(x) * sinh(y));
  return r;
}
