static ZQV_INLINE $out_type ZQV_sin_$type($in1_type a) {
  /* sin x cosh y + i cos x sinh y. A real argument keeps its zero
     imaginary part, and a purely imaginary one its zero real part, also
     where cosh y overflows. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  if (y == 0) {
    r.r = ($out_rtype)sin(x);
    r.i = ($out_rtype)y;
    return r;
  }
  if (x == 0) {
    r.r = ($out_rtype)x;
    r.i = ($out_rtype)sinh(y);
    return r;
  }
  r.r = ($out_rtype)(sin(x) * cosh(y));
  r.i = ($out_rtype)(cos(x) * sinh(y));
  return r;
}
