static ZQV_INLINE $out_type ZQV_bitget_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 0; a bit beyond the word is 0. */
  if (!((double)k >= 0.0 && (double)k < 64.0))
    return ($out_type)0;
  return ($out_type)(((ZQV_uint64)a >> (int)k) & (ZQV_uint64)1);
}
