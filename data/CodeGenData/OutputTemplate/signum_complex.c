static ZQV_INLINE $out_type ZQV_signum_$type($in1_type a) {
  /* a / abs(a); 0 stays 0. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  double ax = fabs(x), ay = fabs(y), big, small, m;
  /* A NaN part makes both parts NaN (a / abs(a)). */
  if (x != x || y != y) {
    r.r = ($out_rtype)(x + y);
    r.i = ($out_rtype)(x + y);
    return r;
  }
  big = ax > ay ? ax : ay;
  small = ax > ay ? ay : ax;
  if (big == 0) {
    r.r = ($out_rtype)0;
    r.i = ($out_rtype)0;
    return r;
  }
  m = big - big != 0 ? big : big * sqrt(1.0 + (small / big) * (small / big));
  r.r = ($out_rtype)(x / m);
  r.i = ($out_rtype)(y / m);
  return r;
}
