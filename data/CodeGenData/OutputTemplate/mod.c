static ZQV_INLINE $out_type ZQV_mod_$type($in1_type a, $in2_type b) {
  /* The result takes the sign of the divisor; mod(a, 0) is a. */
  double r;
  if (b == 0)
    return ($out_type)a;
  r = fmod((double)a, (double)b);
  if (r != 0 && ((r > 0) != (b > 0)))
    r += (double)b;
  return ($out_type)r;
}
