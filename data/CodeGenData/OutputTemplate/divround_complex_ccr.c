static ZQV_INLINE $out_type ZQV_divround_$type($in1_type a, $in2_type b) {
  /* By a real divisor: each part on its own (also by 0). */
  $out_type r;
  r.r = ($out_rtype)((double)a.r / (double)b);
  r.i = ($out_rtype)((double)a.i / (double)b);
  return r;
}
