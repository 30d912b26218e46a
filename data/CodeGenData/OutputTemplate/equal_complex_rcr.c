static ZQV_INLINE $out_type ZQV_equal_$type($in1_type a, $in2_type b) {
  /* A real operand has a zero imaginary part. */
  return ($out_type)(a.r == b && a.i == 0);
}
