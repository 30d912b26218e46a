$out_type ZQV_bitget_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 1. */
  return ($out_type)(((unsigned long long)a >> ((int)k - 1)) & 1ull);
}
