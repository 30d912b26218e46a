static ZQV_INLINE $out_type ZQV_isnan_$type($in1_type a) {
  const double x = (double)a.r, y = (double)a.i;
  return ($out_type)(x != x || y != y);
}
