/* Adds real and imaginary parts separately, casting each sum to $out_rtype. */
static ZQV_INLINE $out_type ZQV_add_$type($in1_type a, $in2_type b) {
  $out_type r;
  r.r = ($out_rtype)(a.r + b.r);
  r.i = ($out_rtype)(a.i + b.i);
  return r;
}
