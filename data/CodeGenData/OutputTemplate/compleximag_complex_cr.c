static ZQV_INLINE $out_type ZQV_compleximag_$type($in1_type a) {
  /* A real value as the imaginary part of a complex one. */
  $out_type r;
  r.r = ($out_rtype)0;
  r.i = ($out_rtype)a;
  return r;
}
