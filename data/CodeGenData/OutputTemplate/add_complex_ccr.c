static ZQV_INLINE $out_type ZQV_add_$type($in1_type a, $in2_type b) {
  /* A real operand meets the real part only. */
  $out_type r;
  r.r = ($out_rtype)(a.r + b);
  r.i = ($out_rtype)(a.i);
  return r;
}
