static ZQV_INLINE $out_type ZQV_ceil_$type($in1_type a) {
  /* Each part on its own. */
  $out_type r;
  r.r = ($out_rtype)ceil((double)a.r);
  r.i = ($out_rtype)ceil((double)a.i);
  return r;
}
