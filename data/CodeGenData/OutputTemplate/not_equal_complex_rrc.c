static ZQV_INLINE $out_type ZQV_not_equal_$type($in1_type a, $in2_type b) {
  /* A real operand has a zero imaginary part. */
  return ($out_type)(a != b.r || 0 != b.i);
}
