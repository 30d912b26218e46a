static ZQV_INLINE $out_type ZQV_divround_$type($in1_type a0, $in2_type b0) {
  /* The quotient rounded half away from zero and saturated; with a
     floating operand it is computed in double (NaN gives 0), as MATLAB
     does. */
  const int bits = (int)(sizeof($out_type) * 8);
  const int is_signed = ($out_type)(($out_type)0 - 1) < ($out_type)1;
  const ZQV_uint64 top = is_signed ? ((ZQV_uint64)1 << (bits - 2)) * 2u - 1u
                                   : (((ZQV_uint64)1 << (bits - 1)) - 1u) * 2u + 1u;
  const $out_type hi = ($out_type)top;
  const $out_type lo = ($out_type)(is_signed ? -(ZQV_int64)top - 1 : 0);
  const double dtop = (double)top, dbottom = is_signed ? -dtop - 1.0 : 0.0;
  $out_type a, b, q, r, ar, ab;
  double d;
  if (($in1_type)1.5 != ($in1_type)1 || ($in2_type)1.5 != ($in2_type)1) {
    d = ZQV_round_away((double)a0 / (double)b0);
    return d != d ? ($out_type)0 : d >= dtop ? hi : d <= dbottom ? lo : ($out_type)d;
  }
  a = ($out_type)a0;
  b = ($out_type)b0;
  if (b == 0)
    return a > 0 ? hi : a == 0 ? ($out_type)0 : lo;
  if (is_signed && b == ($out_type)-1)
    return a == lo ? hi : ($out_type)-a;
  q = ($out_type)(a / b);
  r = ($out_type)(a % b);
  /* |2r| >= |b| rounds away from zero, computed without overflow. */
  if (r != 0) {
    ar = r > 0 ? r : ($out_type)-r;
    ab = b > 0 ? b : ($out_type)-b;
    if (ar >= ab - ar)
      q = ($out_type)(((r > 0) == (b > 0)) ? q + 1 : q - 1);
  }
  return q;
}
