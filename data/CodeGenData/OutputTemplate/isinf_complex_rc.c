static ZQV_INLINE $out_type ZQV_isinf_$type($in1_type a) {
  /* x - x is NaN for an infinite x and for NaN; only NaN differs from itself. */
  const double x = (double)a.r, y = (double)a.i;
  return ($out_type)((x == x && x - x != 0) || (y == y && y - y != 0));
}
