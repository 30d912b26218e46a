static ZQV_INLINE $out_type ZQV_atan_$type($in1_type a) {
  /* The principal branch: (i/2) log((i + a) / (i - a)), real part in
     [-pi/2, pi/2]; i and -i give an infinite imaginary part. */
  $out_type r;
  double x = (double)a.r, y = (double)a.i;
  double ax, ay, big, t, re, im, d, w, u;
  if (y == 0) {
    r.r = ($out_rtype)atan(x);
    r.i = ($out_rtype)y;
    return r;
  }
  ax = fabs(x);
  ay = fabs(y);
  big = ax > ay ? ax : ay;
  if (big > 1e150) {
    /* Far out: +-pi/2 + 1/a; the squares would overflow. */
    t = (ax > ay ? ay : ax) / big;
    re = x == 0 ? 0.5 * atan2(x, -1.0) : (x > 0 ? 1.57079632679489661923 : -1.57079632679489661923);
    im = big - big != 0 ? 0.0 : ay / big / big / (1.0 + t * t);
  } else {
    re = 0.5 * atan2(2.0 * x, (1.0 - ax) * (1.0 + ax) - ay * ay);
    /* log(|1 + i a| / |1 - i a|) / 2 as log(1 + w) / 4, exact near 0. */
    d = ax * ax + (1.0 - ay) * (1.0 - ay);
    if (d == 0) {
      im = HUGE_VAL;
    } else {
      w = 4.0 * ay / d;
      u = 1.0 + w;
      im = 0.25 * (u == 1.0 ? w : log(u) * w / (u - 1.0));
    }
  }
  r.r = ($out_rtype)re;
  r.i = ($out_rtype)(y < 0 ? -im : im);
  return r;
}
