$out_type ZQV_max_$type($in1_type a, $in2_type b) {
  if (a > b)
    return ($out_type)a;
  if (b >= a)
    return ($out_type)b;
  /* One operand is NaN: the other one is the result. */
  return (a <= 0 || a > 0) ? ($out_type)a : ($out_type)b;
}
