$out_type ZQV_mod_$type($in1_type a, $in2_type b) {
  /* The result takes the sign of the divisor; mod(a, 0) is a. */
  $out_type r;
  if (b == 0)
    return ($out_type)a;
  /* x % -1 is 0, and the most negative integer % -1 would trap. */
  if (($in2_type)(($in2_type)0 - 1) < ($in2_type)1 && b == ($in2_type)-1)
    return ($out_type)0;
  r = ($out_type)(a % b);
  if (r != 0 && ((r > 0) != (b > 0)))
    r = ($out_type)(r + b);
  return r;
}
