static ZQV_INLINE $out_type ZQV_abs_$type($in1_type a) {
  /* The magnitude scaled by the larger part, without overflow; an
     infinite part gives Inf even beside NaN. */
  double x = fabs((double)a.r), y = fabs((double)a.i), t;
  if (x - x != 0 && x == x)
    return ($out_type)x;
  if (y - y != 0 && y == y)
    return ($out_type)y;
  if (x < y) {
    t = x;
    x = y;
    y = t;
  }
  if (x == 0 || x != x || y != y)
    return ($out_type)(x + y);
  t = y / x;
  return ($out_type)(x * sqrt(1.0 + t * t));
}
