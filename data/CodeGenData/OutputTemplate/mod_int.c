static ZQV_INLINE $out_type ZQV_mod_$type($in1_type a0, $in2_type b0) {
  /* A floating operand is first converted to the integer result type, as
     MATLAB does: rounded half away from zero, saturated, NaN to 0. The
     result takes the sign of the divisor; mod(a, 0) is a. */
  const int bits = (int)(sizeof($out_type) * 8);
  const int is_signed = ($out_type)(($out_type)0 - 1) < ($out_type)1;
  const ZQV_uint64 top = is_signed ? ((ZQV_uint64)1 << (bits - 2)) * 2u - 1u
                                   : (((ZQV_uint64)1 << (bits - 1)) - 1u) * 2u + 1u;
  const double dtop = (double)top, dbottom = is_signed ? -dtop - 1.0 : 0.0;
  $out_type a, b, r;
  double d;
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
  if (b == 0)
    return a;
  /* x % -1 is 0, and the most negative integer % -1 would trap. */
  if (is_signed && b == ($out_type)-1)
    return ($out_type)0;
  r = ($out_type)(a % b);
  if (r != 0 && ((r > 0) != (b > 0)))
    r = ($out_type)(r + b);
  return r;
}
