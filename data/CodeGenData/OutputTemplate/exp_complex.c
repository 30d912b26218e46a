static ZQV_INLINE $out_type ZQV_exp_$type($in1_type a) {
  /* e^x (cos y + i sin y); a real argument keeps a zero imaginary part
     (exp(Inf) is Inf, not Inf + NaNi). */
  $out_type r;
  const double e = exp((double)a.r), y = (double)a.i;
  if (y == 0) {
    r.r = ($out_rtype)e;
    r.i = ($out_rtype)y;
    return r;
  }
  r.r = ($out_rtype)(e * cos(y));
  r.i = ($out_rtype)(e * sin(y));
  return r;
}
