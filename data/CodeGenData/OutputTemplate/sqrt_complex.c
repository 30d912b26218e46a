static ZQV_INLINE $out_type ZQV_sqrt_$type($in1_type a) {
  /* The principal root (real part >= 0), from the magnitude scaled by the
     larger part. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  double ax = fabs(x), ay = fabs(y), big, small, m, t;
  /* A NaN part makes both parts NaN. */
  if (x != x || y != y) {
    r.r = ($out_rtype)(x + y);
    r.i = ($out_rtype)(x + y);
    return r;
  }
  big = ax > ay ? ax : ay;
  small = ax > ay ? ay : ax;
  if (big == 0) {
    r.r = ($out_rtype)0;
    r.i = ($out_rtype)y;
    return r;
  }
  m = big - big != 0 ? big : big * sqrt(1.0 + (small / big) * (small / big));
  /* Halved first where the sum would overflow. */
  t = big > 1e300 ? sqrt(0.5 * ax + 0.5 * m) : sqrt(0.5 * (ax + m));
  if (x >= 0) {
    r.r = ($out_rtype)t;
    r.i = ($out_rtype)(y / (2.0 * t));
  } else {
    r.r = ($out_rtype)(ay / (2.0 * t));
    r.i = ($out_rtype)(y < 0 ? -t : t);
  }
  return r;
}
