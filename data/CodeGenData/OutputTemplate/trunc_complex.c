static ZQV_INLINE $out_type ZQV_trunc_$type($in1_type a) {
  /* Each part on its own. */
  $out_type r;
  r.r = ($out_rtype)ZQV_trunc_zero((double)a.r);
  r.i = ($out_rtype)ZQV_trunc_zero((double)a.i);
  return r;
}
