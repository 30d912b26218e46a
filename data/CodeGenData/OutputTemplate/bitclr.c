$out_type ZQV_bitclr_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 1. */
  return ($out_type)((unsigned long long)a & ~(1ull << ((int)k - 1)));
}
