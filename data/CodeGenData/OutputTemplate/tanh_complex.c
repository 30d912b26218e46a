static ZQV_INLINE $out_type ZQV_tanh_$type($in1_type a) {
  /* (sinh 2x + i sin 2y) / (cosh 2x + cos 2y). Far from the imaginary axis
     the quotient is +-1 up to e^(-2|x|), where cosh 2x would overflow. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  double d;
  if (y == 0) {
    r.r = ($out_rtype)tanh(x);
    r.i = ($out_rtype)y;
    return r;
  }
  if (fabs(x) > 20.0) {
    r.r = ($out_rtype)(x > 0 ? 1.0 : -1.0);
    r.i = ($out_rtype)(4.0 * sin(y) * cos(y) * exp(-2.0 * fabs(x)));
    return r;
  }
  d = cosh(2.0 * x) + cos(2.0 * y);
  r.r = ($out_rtype)(sinh(2.0 * x) / d);
  r.i = ($out_rtype)(sin(2.0 * y) / d);
  return r;
}
