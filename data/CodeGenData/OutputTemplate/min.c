static ZQV_INLINE $out_type ZQV_min_$type($in1_type a0, $in2_type b0) {
  /* A floating result ignores a NaN operand. An integer result converts a
     floating operand first, as MATLAB does: rounded half away from zero,
     saturated, NaN to 0. */
  const int bits = (int)(sizeof($out_type) * 8);
  const int is_signed = ($out_type)(($out_type)0 - 1) < ($out_type)1;
  const ZQV_uint64 top = is_signed ? ((ZQV_uint64)1 << (bits - 2)) * 2u - 1u
                                   : (((ZQV_uint64)1 << (bits - 1)) - 1u) * 2u + 1u;
  const double dtop = (double)top, dbottom = is_signed ? -dtop - 1.0 : 0.0;
  const double da = (double)a0, db = (double)b0;
  $out_type a, b;
  double d;
  if (($out_type)1.5 != ($out_type)1) {
    if (da != da)
      return ($out_type)b0;
    if (db != db)
      return ($out_type)a0;
    return b0 < a0 ? ($out_type)b0 : ($out_type)a0;
  }
  if (($in1_type)1.5 != ($in1_type)1) {
    d = ZQV_round_away((double)a0);
    a = d != d         ? ($out_type)0
        : d >= dtop    ? ($out_type)top
        : d <= dbottom ? ($out_type)(is_signed ? -(ZQV_int64)top - 1 : 0)
                       : ($out_type)d;
  } else {
    a = ($out_type)a0;
  }
  if (($in2_type)1.5 != ($in2_type)1) {
    d = ZQV_round_away((double)b0);
    b = d != d         ? ($out_type)0
        : d >= dtop    ? ($out_type)top
        : d <= dbottom ? ($out_type)(is_signed ? -(ZQV_int64)top - 1 : 0)
                       : ($out_type)d;
  } else {
    b = ($out_type)b0;
  }
  return b < a ? b : a;
}
