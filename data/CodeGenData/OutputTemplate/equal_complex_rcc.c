static ZQV_INLINE $out_type ZQV_equal_$type($in1_type a, $in2_type b) {
  return ($out_type)(a.r == b.r && a.i == b.i);
}
