/*
 * Run-time library module "MathC90": what generated code calls of C99's
 * <math.h>, for programs written in C89/C90. The results are MATLAB's: round
 * halves away from zero, log2 is exact on powers of two, isnan, isinf and
 * isfinite take float and double. NAN and INFINITY are constant
 * expressions, so static initialisers may use them.
 *
 * C99 and later (and C++) keep the system's functions: there the header adds
 * nothing. Under C90 it takes over the C99 names with macros, also where the
 * system declares them as an extension (GNU C90), so every C90 program
 * computes the same.
 */
#ifndef ZQV_CODEGEN_MATHC90_H
#define ZQV_CODEGEN_MATHC90_H

#include <float.h>
#include <math.h>

#include "zqv_codegen.h"

#if !defined(__cplusplus) && !(defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)

#define ZQV_C90_LN2 0.69314718055994530942
#define ZQV_C90_2_SQRTPI 1.12837916709551257390 /* 2 / sqrt(pi) */
#define ZQV_C90_1_SQRTPI 0.56418958354775628695 /* 1 / sqrt(pi) */

/* ------------------------------------------------------------------------
 * Non-finite constants. */
#undef INFINITY
#undef NAN
#if defined(__GNUC__)
#define INFINITY (__builtin_inff())
#define NAN (__builtin_nanf(""))
#else
#define INFINITY ((float)(1e300 * 1e300))
#define NAN ((float)(INFINITY * 0.0F))
#endif

/* ------------------------------------------------------------------------
 * Classification: one evaluation of the argument; a float widens exactly. */
static ZQV_INLINE int ZQV_c90_isnan(double x) { return x != x; }
static ZQV_INLINE int ZQV_c90_isinf(double x) { return x > DBL_MAX || x < -DBL_MAX; }
static ZQV_INLINE int ZQV_c90_isfinite(double x) { return x >= -DBL_MAX && x <= DBL_MAX; }

#undef isnan
#undef isinf
#undef isfinite
#define isnan(x) ZQV_c90_isnan((double)(x))
#define isinf(x) ZQV_c90_isinf((double)(x))
#define isfinite(x) ZQV_c90_isfinite((double)(x))

/* ------------------------------------------------------------------------
 * Functions C90 lacks. */

/* log(1 + x) without the loss of log(1 + x) for small x. */
static ZQV_INLINE double ZQV_c90_log1p(double x) {
  volatile double u = 1.0 + x;
  if (u == 1.0)
    return x;
  if (ZQV_c90_isinf(u))
    return log(u);
  return log(u) * x / (u - 1.0);
}

/* Powers of two come from the exponent alone, so log2(8) is exactly 3. */
static ZQV_INLINE double ZQV_c90_log2(double x) {
  double m;
  int e;
  if (!(x > 0) || x > DBL_MAX)
    return log(x) / ZQV_C90_LN2; /* 0, negatives, NaN and infinity */
  m = frexp(x, &e);              /* x = m * 2^e, 0.5 <= m < 1 */
  if (m == 0.5)
    return (double)(e - 1);
  return (double)(e - 1) + log(2.0 * m) / ZQV_C90_LN2;
}

static ZQV_INLINE double ZQV_c90_hypot(double x, double y) {
  double a = fabs(x), b = fabs(y), r;
  if (ZQV_c90_isinf(a) || ZQV_c90_isinf(b))
    return HUGE_VAL;
  if (a != a || b != b)
    return a + b;
  if (a < b) {
    r = a;
    a = b;
    b = r;
  }
  if (a == 0)
    return 0.0;
  r = b / a;
  return a * sqrt(1.0 + r * r);
}

static ZQV_INLINE double ZQV_c90_asinh(double x) {
  const double a = fabs(x);
  double r;
  if (a != a || ZQV_c90_isinf(a))
    return x;
  if (a > 268435456.0) /* 2^28: a * a would lose the 1 */
    r = log(a) + ZQV_C90_LN2;
  else if (a > 2.0)
    r = log(2.0 * a + 1.0 / (sqrt(a * a + 1.0) + a));
  else
    r = ZQV_c90_log1p(a + a * a / (1.0 + sqrt(1.0 + a * a)));
  return x < 0 ? -r : r;
}

static ZQV_INLINE double ZQV_c90_acosh(double x) {
  double t;
  if (x != x || x < 1.0)
    return (x - x) / (x - x); /* NaN */
  if (ZQV_c90_isinf(x))
    return x;
  if (x > 268435456.0)
    return log(x) + ZQV_C90_LN2;
  if (x > 2.0)
    return log(2.0 * x - 1.0 / (x + sqrt(x * x - 1.0)));
  t = x - 1.0;
  return ZQV_c90_log1p(t + sqrt(2.0 * t + t * t));
}

static ZQV_INLINE double ZQV_c90_atanh(double x) {
  const double a = fabs(x);
  double r;
  if (a != a || a > 1.0)
    return (x - x) / (x - x); /* NaN */
  if (a == 1.0)
    return x / 0.0;
  if (a < 0.5)
    r = 0.5 * ZQV_c90_log1p(2.0 * a + 2.0 * a * a / (1.0 - a));
  else
    r = 0.5 * ZQV_c90_log1p(2.0 * a / (1.0 - a));
  return x < 0 ? -r : r;
}

/* erfc(a) for a >= 1 from its continued fraction, evaluated backwards;
 * 200 terms reach double precision from a = 1 on. */
static ZQV_INLINE double ZQV_c90_erfc_cf(double a) {
  double f = a;
  int k;
  if (a > 27.0)
    return 0.0; /* exp(-a^2) is below the smallest double */
  for (k = 200; k >= 1; --k)
    f = a + (0.5 * k) / f;
  return exp(-a * a) * ZQV_C90_1_SQRTPI / f;
}

/* erf(a) for 0 <= a < 1 from its Taylor series. */
static ZQV_INLINE double ZQV_c90_erf_series(double a) {
  const double a2 = a * a;
  double term = a, sum = a;
  int n;
  for (n = 1; n < 100; ++n) {
    double part;
    term *= -a2 / n;
    part = term / (2 * n + 1);
    sum += part;
    if (fabs(part) <= 1e-17 * fabs(sum))
      break;
  }
  return ZQV_C90_2_SQRTPI * sum;
}

static ZQV_INLINE double ZQV_c90_erf(double x) {
  const double a = fabs(x);
  double r;
  if (a != a)
    return x;
  r = a < 1.0 ? ZQV_c90_erf_series(a) : 1.0 - ZQV_c90_erfc_cf(a);
  return x < 0 ? -r : r;
}

static ZQV_INLINE double ZQV_c90_erfc(double x) {
  const double a = fabs(x);
  double r;
  if (a != a)
    return x;
  r = a < 1.0 ? 1.0 - ZQV_c90_erf_series(a) : ZQV_c90_erfc_cf(a);
  return x < 0 ? 2.0 - r : r; /* erfc(-a) = 2 - erfc(a) */
}

#undef round
#undef trunc
#undef log2
#undef hypot
#undef asinh
#undef acosh
#undef atanh
#undef erf
#undef erfc
#define round(x) ZQV_round_away(x)
#define trunc(x) ZQV_trunc_zero(x)
#define log2(x) ZQV_c90_log2(x)
#define hypot(x, y) ZQV_c90_hypot(x, y)
#define asinh(x) ZQV_c90_asinh(x)
#define acosh(x) ZQV_c90_acosh(x)
#define atanh(x) ZQV_c90_atanh(x)
#define erf(x) ZQV_c90_erf(x)
#define erfc(x) ZQV_c90_erfc(x)

/* ------------------------------------------------------------------------
 * Single precision: C90 has only the double functions. Each float form
 * computes in double and rounds once. */
#define ZQV_C90_F1(f, x) ((float)f((double)(x)))
#define ZQV_C90_F2(f, x, y) ((float)f((double)(x), (double)(y)))

#undef floorf
#undef ceilf
#undef roundf
#undef truncf
#undef fabsf
#undef sqrtf
#undef expf
#undef logf
#undef log10f
#undef log2f
#undef sinf
#undef cosf
#undef tanf
#undef asinf
#undef acosf
#undef atanf
#undef sinhf
#undef coshf
#undef tanhf
#undef asinhf
#undef acoshf
#undef atanhf
#undef erff
#undef erfcf
#undef powf
#undef fmodf
#undef atan2f
#undef hypotf
#define floorf(x) ZQV_C90_F1(floor, x)
#define ceilf(x) ZQV_C90_F1(ceil, x)
#define roundf(x) ZQV_C90_F1(ZQV_round_away, x)
#define truncf(x) ZQV_C90_F1(ZQV_trunc_zero, x)
#define fabsf(x) ZQV_C90_F1(fabs, x)
#define sqrtf(x) ZQV_C90_F1(sqrt, x)
#define expf(x) ZQV_C90_F1(exp, x)
#define logf(x) ZQV_C90_F1(log, x)
#define log10f(x) ZQV_C90_F1(log10, x)
#define log2f(x) ZQV_C90_F1(ZQV_c90_log2, x)
#define sinf(x) ZQV_C90_F1(sin, x)
#define cosf(x) ZQV_C90_F1(cos, x)
#define tanf(x) ZQV_C90_F1(tan, x)
#define asinf(x) ZQV_C90_F1(asin, x)
#define acosf(x) ZQV_C90_F1(acos, x)
#define atanf(x) ZQV_C90_F1(atan, x)
#define sinhf(x) ZQV_C90_F1(sinh, x)
#define coshf(x) ZQV_C90_F1(cosh, x)
#define tanhf(x) ZQV_C90_F1(tanh, x)
#define asinhf(x) ZQV_C90_F1(ZQV_c90_asinh, x)
#define acoshf(x) ZQV_C90_F1(ZQV_c90_acosh, x)
#define atanhf(x) ZQV_C90_F1(ZQV_c90_atanh, x)
#define erff(x) ZQV_C90_F1(ZQV_c90_erf, x)
#define erfcf(x) ZQV_C90_F1(ZQV_c90_erfc, x)
#define powf(x, y) ZQV_C90_F2(pow, x, y)
#define fmodf(x, y) ZQV_C90_F2(fmod, x, y)
#define atan2f(x, y) ZQV_C90_F2(atan2, x, y)
#define hypotf(x, y) ZQV_C90_F2(ZQV_c90_hypot, x, y)

#endif /* C90 */

#endif /* ZQV_CODEGEN_MATHC90_H */
