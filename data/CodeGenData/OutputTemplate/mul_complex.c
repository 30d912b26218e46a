static ZQV_INLINE $out_type ZQV_mul_$type($in1_type a, $in2_type b) {
  $out_type r;
  r.r = ($out_rtype)(a.r * b.r - a.i * b.i);
  r.i = ($out_rtype)(a.r * b.i + a.i * b.r);
  return r;
}
