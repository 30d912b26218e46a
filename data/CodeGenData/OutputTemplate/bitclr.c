static ZQV_INLINE $out_type ZQV_bitclr_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 1. */
  return ($out_type)((ZQV_uint64)a & ~((ZQV_uint64)1 << ((int)k - 1)));
}
