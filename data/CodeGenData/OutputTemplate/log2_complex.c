static ZQV_INLINE $out_type ZQV_log2_$type($in1_type a) {
  /* The principal branch: log|a| + i arg(a), arg in (-pi, pi], divided by log(2). |a|
     itself is never formed: huge parts do not overflow, and near the unit
     circle log(1 + w) keeps the digits that log(|a|) would lose. */
  $out_type r;
  const double x = (double)a.r, y = (double)a.i;
  double ax = fabs(x), ay = fabs(y), t, w, u, lm;
  if (ax < ay) {
    t = ax;
    ax = ay;
    ay = t;
  }
  if (ax - ax != 0 && ax == ax) {
    lm = ax;
  } else if (ay - ay != 0 && ay == ay) {
    lm = ay;
  } else if (ax != ax || ay != ay) {
    lm = ax + ay;
  } else if (ax == 0) {
    lm = -HUGE_VAL;
  } else {
    if (ax > 0.5 && ax < 2.0) {
      w = (ax - 1.0) * (ax + 1.0) + ay * ay;
      lm = 0.0;
    } else {
      t = ay / ax;
      w = t * t;
      lm = log(ax);
    }
    /* log(1 + w): the rounding error of 1 + w cancels in the quotient. */
    u = 1.0 + w;
    lm += 0.5 * (u == 1.0 ? w : log(u) * w / (u - 1.0));
  }
  r.r = ($out_rtype)(lm * 1.44269504088896340736);
  r.i = ($out_rtype)(atan2(y, x) * 1.44269504088896340736);
  return r;
}
