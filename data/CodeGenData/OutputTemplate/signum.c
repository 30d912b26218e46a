$out_type ZQV_signum_$type($in1_type a) {
  if (a > 0)
    return ($out_type)1;
  if (a == 0)
    return ($out_type)0;
  if (a <= 0)
    return ($out_type)-1;
  return ($out_type)a; /* NaN */
}
