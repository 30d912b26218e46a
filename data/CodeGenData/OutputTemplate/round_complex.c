static ZQV_INLINE $out_type ZQV_round_$type($in1_type a) {
  /* Each part on its own. */
  $out_type r;
  r.r = ($out_rtype)ZQV_round_away((double)a.r);
  r.i = ($out_rtype)ZQV_round_away((double)a.i);
  return r;
}
