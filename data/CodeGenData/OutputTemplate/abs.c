static ZQV_INLINE $out_type ZQV_abs_$type($in1_type a) {
  /* The most negative integer has no positive counterpart: it saturates.
     abs(-0) is +0. */
  const int bits = (int)(sizeof($in1_type) * 8);
  const int is_int = ($in1_type)1.5 == ($in1_type)1;
  const ZQV_uint64 top = ((ZQV_uint64)1 << (bits - 2)) * 2u - 1u;
  if (a > 0)
    return ($out_type)a;
  if (a == 0)
    return ($out_type)0;
  if (is_int && (ZQV_int64)a == -(ZQV_int64)top - 1)
    return ($out_type)top;
  return ($out_type)-a;
}
