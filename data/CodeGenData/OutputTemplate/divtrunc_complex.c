static ZQV_INLINE $out_type ZQV_divtrunc_$type($in1_type a, $in2_type b) {
  /* Smith's division: scaled by the larger part of b, so that no
     intermediate overflows where the quotient does not. */
  $out_type r;
  double q, d;
  const double ar = (double)a.r, ai = (double)a.i, br = (double)b.r, bi = (double)b.i;
  /* By zero, part by part as by a real 0: (1+2i)/0 is Inf + Infi. */
  if (br == 0 && bi == 0) {
    r.r = ($out_rtype)(ar / br);
    r.i = ($out_rtype)(ai / br);
    return r;
  }
  if (fabs(br) >= fabs(bi)) {
    q = bi / br;
    d = br + bi * q;
    r.r = ($out_rtype)((ar + ai * q) / d);
    r.i = ($out_rtype)((ai - ar * q) / d);
  } else {
    q = br / bi;
    d = br * q + bi;
    r.r = ($out_rtype)((ar * q + ai) / d);
    r.i = ($out_rtype)((ai * q - ar) / d);
  }
  return r;
}
