$out_type ZQV_divround_$type($in1_type a, $in2_type b) {
  /* The quotient rounded half away from zero; a division by zero saturates. */
  $in1_type q, r;
  if (b == 0) {
    const int is_signed = ($out_type)(($out_type)0 - 1) < ($out_type)1;
    const unsigned long long top = 1ull << (sizeof($out_type) * 8 - 1);
    if (a > 0)
      return ($out_type)(is_signed ? top - 1 : ~0ull);
    if (a == 0 || !is_signed)
      return ($out_type)0;
    return ($out_type)top;
  }
  if (($in2_type)(($in2_type)0 - 1) < ($in2_type)1 && b == ($in2_type)-1)
    return ($out_type)(a == ($in1_type)(1ull << (sizeof(a) * 8 - 1)) ? ~a : -a);
  q = ($in1_type)(a / b);
  r = ($in1_type)(a % b);
  /* |2r| >= |b| rounds away from zero, computed without overflow. */
  if (r != 0) {
    $in1_type ar = r > 0 ? r : ($in1_type)-r;
    $in2_type ab = b > 0 ? b : ($in2_type)-b;
    if (ar >= ab - ar)
      q = ($in1_type)(((r > 0) == (b > 0)) ? q + 1 : q - 1);
  }
  return ($out_type)q;
}
