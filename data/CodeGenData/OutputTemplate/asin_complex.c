static ZQV_INLINE $out_type ZQV_asin_$type($in1_type a) {
  /* The principal branch: real part in [-pi/2, pi/2], the imaginary part's
     sign that of the argument's. A real argument in [-1, 1] stays real. */
  $out_type r;
  double x = (double)a.r, y = (double)a.i;
  double ax, ay, rr, ss, big, t, am1, w, u, re, lg;
  if (y == 0 && fabs(x) <= 1.0) {
    r.r = ($out_rtype)asin(x);
    r.i = ($out_rtype)y;
    return r;
  }
  ax = fabs(x);
  ay = fabs(y);
  if (ax > 1e150 || ay > 1e150) {
    /* Far out: asin z = +-arg-like angle + i (log 2|z|); no square forms. */
    big = ax > ay ? ax : ay;
    t = (ax > ay ? ay : ax) / big;
    lg = big - big != 0 ? big : log(big) + 0.5 * log(1.0 + t * t) + 0.69314718055994530942;
    re = atan2(ax, ay);
  } else {
    /* A and B from the distances to -1 and 1; near the cut's ends the
       rearranged forms keep the digits that A - 1 and asin B would lose. */
    rr = sqrt((ax + 1.0) * (ax + 1.0) + ay * ay);
    ss = sqrt((ax - 1.0) * (ax - 1.0) + ay * ay);
    big = 0.5 * (rr + ss);
    t = ax / big;
    if (t <= 0.6417) {
      re = asin(t);
    } else if (ax <= 1.0) {
      re = atan(ax / sqrt(0.5 * (big + ax) * (ay * ay / (rr + (ax + 1.0)) + (ss + (1.0 - ax)))));
    } else {
      re = atan(ax / (ay * sqrt(0.5 * ((big + ax) / (rr + (ax + 1.0)) +
                                       (big + ax) / (ss + (ax - 1.0))))));
    }
    if (big <= 1.5) {
      am1 = ax < 1.0 ? 0.5 * (ay * ay / (rr + (ax + 1.0)) + ay * ay / (ss + (1.0 - ax)))
                     : 0.5 * (ay * ay / (rr + (ax + 1.0)) + (ss + (ax - 1.0)));
      w = am1 + sqrt(am1 * (big + 1.0));
      u = 1.0 + w;
      lg = u == 1.0 ? w : log(u) * w / (u - 1.0);
    } else {
      lg = log(big + sqrt(big - 1.0) * sqrt(big + 1.0));
    }
  }
  r.r = ($out_rtype)(x < 0 ? -re : re);
  r.i = ($out_rtype)(y < 0 ? -lg : lg);
  return r;
}
