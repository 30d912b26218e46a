static ZQV_INLINE $out_type ZQV_complexswap_$type($in1_type a) {
  /* The real and the imaginary part exchanged. */
  $out_type r;
  r.r = ($out_rtype)a.i;
  r.i = ($out_rtype)a.r;
  return r;
}
