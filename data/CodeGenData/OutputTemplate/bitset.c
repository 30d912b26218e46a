static ZQV_INLINE $out_type ZQV_bitset_$type($in1_type a, $in2_type k) {
  /* Bit k counts from 0; a bit beyond the word leaves a unchanged. */
  if (!((double)k >= 0.0 && (double)k < 64.0))
    return ($out_type)a;
  return ($out_type)((ZQV_uint64)a | ((ZQV_uint64)1 << (int)k));
}
