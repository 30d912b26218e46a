static ZQV_INLINE $out_type ZQV_bitshift_$type($in1_type a, $in2_type n) {
  /* Left for positive counts, right for negative ones; all bits shifted out
     give 0. */
  const ZQV_uint64 v = (ZQV_uint64)a;
  if (n > 0)
    return ($out_type)(n < 64 ? v << (int)n : (ZQV_uint64)0);
  if (n == 0)
    return ($out_type)a;
  return ($out_type)(-n < 64 ? v >> (int)-n : (ZQV_uint64)0);
}
