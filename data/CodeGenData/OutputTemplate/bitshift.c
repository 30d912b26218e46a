$out_type ZQV_bitshift_$type($in1_type a, $in2_type n) {
  /* Left for positive counts, right for negative ones; all bits shifted out give 0. */
  unsigned long long v = (unsigned long long)a;
  if (n > 0)
    return ($out_type)(n < 64 ? v << (int)n : 0ull);
  if (n == 0)
    return ($out_type)a;
  return ($out_type)(-n < 64 ? v >> (int)-n : 0ull);
}
