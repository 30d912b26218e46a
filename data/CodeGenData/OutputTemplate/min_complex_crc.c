static ZQV_INLINE $out_type ZQV_min_$type($in1_type a, $in2_type b) {
  /* By magnitude, then by phase angle; a NaN operand is ignored. */
  $out_type r;
  const double xa = (double)a, ya = 0.0, xb = (double)b.r, yb = (double)b.i;
  double big, small, ma, mb;
  int take_b;
  if (xb != xb || yb != yb) {
    r.r = ($out_rtype)xa;
    r.i = ($out_rtype)ya;
    return r;
  }
  if (xa != xa || ya != ya) {
    r.r = ($out_rtype)xb;
    r.i = ($out_rtype)yb;
    return r;
  }
  big = fabs(xa) > fabs(ya) ? fabs(xa) : fabs(ya);
  small = fabs(xa) > fabs(ya) ? fabs(ya) : fabs(xa);
  ma = big == 0 || big - big != 0 ? big : big * sqrt(1.0 + (small / big) * (small / big));
  big = fabs(xb) > fabs(yb) ? fabs(xb) : fabs(yb);
  small = fabs(xb) > fabs(yb) ? fabs(yb) : fabs(xb);
  mb = big == 0 || big - big != 0 ? big : big * sqrt(1.0 + (small / big) * (small / big));
  take_b = mb < ma || (mb == ma && atan2(yb, xb) < atan2(ya, xa));
  r.r = ($out_rtype)(take_b ? xb : xa);
  r.i = ($out_rtype)(take_b ? yb : ya);
  return r;
}
