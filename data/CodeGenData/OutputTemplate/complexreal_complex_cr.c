static ZQV_INLINE $out_type ZQV_complexreal_$type($in1_type a) {
  /* A real value as a complex one. */
  $out_type r;
  r.r = ($out_rtype)a;
  r.i = ($out_rtype)0;
  return r;
}
