static ZQV_INLINE $out_type ZQV_atanh_$type($in1_type a) {
  /* -i atan(i a), on atan's principal branch: the imaginary part in
     [-pi/2, pi/2]; 1 and -1 give an infinite real part. */
  $out_type r;
  double x = (double)a.r, y = (double)a.i;
  double ax, ay, big, t, re, im, d, w, u;
  /* i a = -y + i x */
  t = x;
  x = -y;
  y = t;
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
  /* atan(i a) = p + i q gives q - i p */
  r.r = ($out_rtype)(y < 0 ? -im : im);
  r.i = ($out_rtype)-re;
  return r;
}
