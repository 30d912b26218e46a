static ZQV_INLINE $out_type ZQV_pow_$type($in1_type a, $in2_type b) {
  /* A whole real exponent multiplies by repeated squaring, so that small
     powers are exact ((1+2i)^2 is -3+4i); a negative one divides 1 by the
     power as the division does. Any other exponent is exp(b log a) on the
     principal branch; 0 to a power with positive real part is 0. */
  $out_type r;
  const double x = (double)a, y = 0.0, p = (double)b.r, q = (double)b.i;
  double zr = 1.0, zi = 0.0, br = x, bi = y, ax, ay, t, w, u, lm, th, er, ei, e;
  unsigned long n;
  if (q == 0 && p == floor(p) && fabs(p) <= 2147483647.0) {
    n = (unsigned long)fabs(p);
    while (n != 0) {
      if (n & 1ul) {
        t = zr * br - zi * bi;
        zi = zr * bi + zi * br;
        zr = t;
      }
      n >>= 1;
      if (n != 0) {
        t = br * br - bi * bi;
        bi = 2.0 * br * bi;
        br = t;
      }
    }
    if (p < 0) {
      /* 1 / z by the division's scaling; by zero part by part. */
      if (zr == 0 && zi == 0) {
        zr = 1.0 / zr;
        zi = 0.0 / zi;
      } else if (fabs(zr) >= fabs(zi)) {
        t = zi / zr;
        w = zr + zi * t;
        zr = 1.0 / w;
        zi = -t / w;
      } else {
        t = zr / zi;
        w = zr * t + zi;
        zr = t / w;
        zi = -1.0 / w;
      }
    }
    r.r = ($out_rtype)zr;
    r.i = ($out_rtype)zi;
    return r;
  }
  /* A positive real base to a real power: the real power itself. */
  if (y == 0 && x > 0 && q == 0) {
    r.r = ($out_rtype)pow(x, p);
    r.i = ($out_rtype)0;
    return r;
  }
  if (x == 0 && y == 0 && p > 0) {
    r.r = ($out_rtype)0;
    r.i = ($out_rtype)0;
    return r;
  }
  /* log a as the logarithm computes it */
  ax = fabs(x);
  ay = fabs(y);
  if (ax < ay) {
    t = ax;
    ax = ay;
    ay = t;
  }
  if (ax - ax != 0 && ax == ax) {
    lm = ax;
  } else if (ay - ay != 0 && ay == ay) {
    lm = ay;
  } else if (ax != ax || ay != ay) {
    lm = ax + ay;
  } else if (ax == 0) {
    lm = -HUGE_VAL;
  } else {
    if (ax > 0.5 && ax < 2.0) {
      w = (ax - 1.0) * (ax + 1.0) + ay * ay;
      lm = 0.0;
    } else {
      t = ay / ax;
      w = t * t;
      lm = log(ax);
    }
    u = 1.0 + w;
    lm += 0.5 * (u == 1.0 ? w : log(u) * w / (u - 1.0));
  }
  th = atan2(y, x);
  /* exp(b log a); a real power keeps a zero imaginary part */
  er = p * lm - (q == 0 ? 0.0 : q * th);
  ei = p * th + (q == 0 ? 0.0 : q * lm);
  e = exp(er);
  if (ei == 0) {
    r.r = ($out_rtype)e;
    r.i = ($out_rtype)0;
    return r;
  }
  r.r = ($out_rtype)(e * cos(ei));
  r.i = ($out_rtype)(e * sin(ei));
  return r;
}
