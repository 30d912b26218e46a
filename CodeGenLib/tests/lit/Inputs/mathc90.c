/* What generated code calls of C99's math.h, as a C90 program has it from
   the MathC90 header: exact cases one per line, then a table of values
   printed to 13 significant digits, which a C99 build of the same file must
   print alike. */
#include <math.h>
#include <stdio.h>

#include "zqv_codegen.h"
#include "zqv_codegen_mathc90.h"

/* Static initialisers take the non-finite constants. */
static const double nonfinite[3] = {INFINITY, -INFINITY, NAN};
static const float nonfinitef[2] = {INFINITY, NAN};

int main(void) {
  static const double xs[] = {0.0,  1e-300, 1e-10, 0.1,  0.25, 0.5,  0.75, 0.999, 1.0,
                              1.25, 1.5,    1.99,  2.0,  2.5,  3.0,  4.5,  6.0,   10.0,
                              27.5, 1e10,   3e8,   -0.3, -0.5, -1.5, -2.5, -7.0};
  volatile double zero = 0.0;
  double inf = 1.0 / zero, nan = zero / zero;
  int i;

  /* MATLAB's rounding: half away from zero, also just below a half. */
  printf("round %g %g %g %g %.17g\n", round(2.5), round(-2.5), round(0.49999999999999994),
         round(-0.5), round(4503599627370495.5));
  printf("trunc %g %g %g\n", trunc(-2.5), trunc(2.7), trunc(-0.2));
  printf("roundf %g %g truncf %g\n", (double)roundf(2.5f), (double)roundf(-1.5f),
         (double)truncf(-2.5f));
  /* Powers of two exactly, from the exponent. */
  printf("log2 %.17g %.17g %.17g %.17g\n", log2(8.0), log2(0.125), log2(1.0),
         log2(ldexp(1.0, -1074)));
  printf("log2 special %g %g %d\n", log2(zero), log2(inf), isnan(log2(-1.0)));
  printf("log2f %.9g\n", (double)log2f(1024.0f));
  printf("classify %d %d %d %d %d %d\n", isnan(nan), isnan(1.0), isinf(-inf), isinf(nan),
         isfinite(1.0), isfinite(inf));
  printf("classify float %d %d %d\n", isnan(nonfinitef[1]), isinf(nonfinitef[0]), isfinite(2.0f));
  printf("nonfinite %d %d %d\n", nonfinite[0] > 0 && isinf(nonfinite[0]),
         nonfinite[1] < 0 && isinf(nonfinite[1]), isnan(nonfinite[2]));
  printf("hypot %g %g %g %d\n", hypot(3.0, 4.0), hypot(3e300, 4e300), hypot(-inf, nan),
         isnan(hypot(nan, 1.0)));
  printf("atanh edge %g %g %d\n", atanh(1.0), atanh(-1.0), isnan(atanh(2.0)));
  printf("acosh edge %g %d\n", acosh(1.0), isnan(acosh(0.5)));
  printf("erf edge %g %g %g %g\n", erf(0.0), erf(-40.0), erfc(40.0), erfc(-40.0));

  /* Against the system's C99 functions: the same digits. */
  for (i = 0; i < (int)(sizeof xs / sizeof xs[0]); ++i) {
    const double x = xs[i];
    const double a = fabs(x);
    printf("%g: %.13g %.13g %.13g %.13g %.13g %.13g %.13g %.13g %.9g\n", x, erf(x), erfc(x),
           asinh(x), atanh(x / (1.0 + a)), acosh(1.0 + a), log2(a + 0.3), hypot(x, 2.0),
           round(x * 3.0), (double)erff((float)x));
  }
  return 0;
}
