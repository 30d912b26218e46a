static ZQV_INLINE $out_type ZQV_greater_equal_$type($in1_type a, $in2_type b) {
  /* Complex values order by their real parts. */
  return ($out_type)(a >= b.r);
}
