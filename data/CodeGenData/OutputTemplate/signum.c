static ZQV_INLINE $out_type ZQV_signum_$type($in1_type a) {
  const double d = (double)a;
  if (a > 0)
    return ($out_type)1;
  if (a == 0)
    return ($out_type)0;
  /* Negative, or NaN, which stays. */
  return d == d ? ($out_type)-1 : ($out_type)a;
}
