static ZQV_INLINE $out_type ZQV_logical_or_strict_$type($in1_type a, $in2_type b) {
  /* Both operands are always evaluated. */
  return ($out_type)((a != 0) | (b != 0));
}
