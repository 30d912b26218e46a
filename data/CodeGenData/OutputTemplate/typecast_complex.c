static ZQV_INLINE $out_type ZQV_typecast_$type($in1_type a) {
  /* Each part converted to the result's part type. */
  /* Integer parts as MATLAB converts: rounded half away from zero,
     saturated, NaN to 0 (1.5 does not survive an integer conversion). */
  const int bits = (int)(sizeof($out_rtype) * 8);
  const int is_signed = ($out_rtype)(($out_rtype)0 - 1) < ($out_rtype)1;
  const ZQV_uint64 top = is_signed ? ((ZQV_uint64)1 << (bits - 2)) * 2u - 1u
                                   : (((ZQV_uint64)1 << (bits - 1)) - 1u) * 2u + 1u;
  const double dtop = (double)top, dbottom = is_signed ? -dtop - 1.0 : 0.0;
  $out_type r;
  double part[2];
  int k;
  part[0] = (double)a.r;
  part[1] = (double)a.i;
  if (($out_rtype)1.5 != ($out_rtype)1) {
    r.r = ($out_rtype)part[0];
    r.i = ($out_rtype)part[1];
    return r;
  }
  for (k = 0; k < 2; ++k) {
    const double d = ZQV_round_away(part[k]);
    const $out_rtype v = d != d         ? ($out_rtype)0
                         : d >= dtop    ? ($out_rtype)top
                         : d <= dbottom ? ($out_rtype)(is_signed ? -(ZQV_int64)top - 1 : 0)
                                        : ($out_rtype)d;
    if (k == 0)
      r.r = v;
    else
      r.i = v;
  }
  return r;
}
