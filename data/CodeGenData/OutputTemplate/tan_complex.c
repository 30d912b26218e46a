static ZQV_INLINE $out_type ZQV_tan_$type($in1_type a) {
  /* (sin 2x + i sinh 2y) / (cos 2x + cosh 2y). Far from the real axis the
     quotient is +-i up to e^(-2|y|), where cosh 2y would overflow. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  double d;
  if (y == 0) {
    r.r = ($out_rtype)tan(x);
    r.i = ($out_rtype)y;
    return r;
  }
  if (fabs(y) > 20.0) {
    r.r = ($out_rtype)(4.0 * sin(x) * cos(x) * exp(-2.0 * fabs(y)));
    r.i = ($out_rtype)(y > 0 ? 1.0 : -1.0);
    return r;
  }
  d = cos(2.0 * x) + cosh(2.0 * y);
  r.r = ($out_rtype)(sin(2.0 * x) / d);
  r.i = ($out_rtype)(sinh(2.0 * y) / d);
  return r;
}
