static ZQV_INLINE $out_type ZQV_sinh_$type($in1_type a) {
  /* sinh x cos y + i cosh x sin y. A real argument keeps its zero
     imaginary part, and a purely imaginary one its zero real part, also
     where cosh x overflows. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  if (y == 0) {
    r.r = ($out_rtype)sinh(x);
    r.i = ($out_rtype)y;
    return r;
  }
  if (x == 0) {
    r.r = ($out_rtype)x;
    r.i = ($out_rtype)sin(y);
    return r;
  }
  r.r = ($out_rtype)(sinh(x) * cos(y));
  r.i = ($out_rtype)(cosh(x) * sin(y));
  return r;
}
