static ZQV_INLINE $out_type ZQV_bitget_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 1. */
  return ($out_type)(((ZQV_uint64)a >> ((int)k - 1)) & (ZQV_uint64)1);
}
