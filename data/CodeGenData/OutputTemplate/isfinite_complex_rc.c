static ZQV_INLINE $out_type ZQV_isfinite_$type($in1_type a) {
  const double x = (double)a.r, y = (double)a.i;
  return ($out_type)(x - x == 0 && y - y == 0);
}
