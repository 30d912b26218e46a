$out_type ZQV_abs_$type($in1_type a) {
  if (a > 0)
    return ($out_type)a;
  /* The most negative integer has no positive counterpart: it saturates. */
  if (($in1_type)0.5 == 0 && a == ($in1_type)(1ull << (sizeof(a) * 8 - 1)))
    return ($out_type) - (a + 1);
  return ($out_type)-a;
}
