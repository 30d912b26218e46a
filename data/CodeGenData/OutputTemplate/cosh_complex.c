static ZQV_INLINE $out_type ZQV_cosh_$type($in1_type a) {
  /* cosh x cos y + i sinh x sin y. A real argument keeps a zero imaginary
     part, also where sinh x overflows; so does a purely imaginary one. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  if (y == 0) {
    r.r = ($out_rtype)cosh(x);
    r.i = ($out_rtype)(x < 0 ? -y : y);
    return r;
  }
  if (x == 0) {
    r.r = ($out_rtype)cos(y);
    r.i = ($out_rtype)(y < 0 ? -x : x);
    return r;
  }
  r.r = ($out_rtype)(cosh(x) * cos(y));
  r.i = ($out_rtype)(sinh(x) * sin(y));
  return r;
}
