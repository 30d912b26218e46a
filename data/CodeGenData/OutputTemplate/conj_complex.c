static ZQV_INLINE $out_type ZQV_conj_$type($in1_type a) {
  $out_type r;
  r.r = ($out_rtype)a.r;
  r.i = ($out_rtype)-a.i;
  return r;
}
