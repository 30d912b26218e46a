$out_type ZQV_rem_$type($in1_type a, $in2_type b) {
  /* The result takes the sign of the dividend; rem(a, 0) is 0. */
  if (b == 0)
    return ($out_type)0;
  /* x % -1 is 0, and the most negative integer % -1 would trap. */
  if (($in2_type)(($in2_type)0 - 1) < ($in2_type)1 && b == ($in2_type)-1)
    return ($out_type)0;
  return ($out_type)(a % b);
}
