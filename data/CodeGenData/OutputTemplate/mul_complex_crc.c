static ZQV_INLINE $out_type ZQV_mul_$type($in1_type a, $in2_type b) {
  /* A real factor scales each part (no 0 * part terms). */
  $out_type r;
  r.r = ($out_rtype)(a * b.r);
  r.i = ($out_rtype)(a * b.i);
  return r;
}
