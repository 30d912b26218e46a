static ZQV_INLINE $out_type ZQV_logical_not_$type($in1_type a) {
  /* True only for 0 + 0i. */
  return ($out_type)(a.r == 0 && a.i == 0);
}
