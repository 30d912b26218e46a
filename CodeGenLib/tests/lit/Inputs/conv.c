/* Prints the run-time conversions of a list of values, one line per
   target type, as "sat <type>: v1 v2 ..." or "wrap <type>: ...". */
#include <stdio.h>
#include <stdlib.h>

#include "zqv_codegen.h"

static const double values[] = {
#include "conv_values.inc"
};
#define N (sizeof(values) / sizeof(values[0]))

/* wrap rows leave out finite values beyond the int32 range, as the Scilab
   script does. */
#define ROW(kind, to, fmt, cast)                                                                   \
  do {                                                                                             \
    size_t k;                                                                                      \
    printf(#kind " " #to ":");                                                                     \
    for (k = 0; k < N; ++k)                                                                        \
      if (#kind[0] == 's' || values[k] != values[k] || values[k] > DBL_MAX ||                      \
          values[k] < -DBL_MAX || (values[k] < 2147483648.0 && values[k] > -2147483648.0))         \
        printf(" %" fmt, (cast)ZQV_##kind##_##to##_d64(values[k]));                                \
    printf("\n");                                                                                  \
  } while (0)

int main(int argc, char **argv) {
  if (argc > 1 && argv[1][0] == 'w') {
    ROW(wrap, i8, ZQV_PRId8, int);
    ROW(wrap, i16, ZQV_PRId16, int);
    ROW(wrap, i32, ZQV_PRId32, ZQV_int32_t);
    ROW(wrap, u8, ZQV_PRIu8, unsigned);
    ROW(wrap, u16, ZQV_PRIu16, unsigned);
    ROW(wrap, u32, ZQV_PRIu32, ZQV_uint32_t);
    return 0;
  }
  ROW(sat, i8, ZQV_PRId8, int);
  ROW(sat, i16, ZQV_PRId16, int);
  ROW(sat, i32, ZQV_PRId32, ZQV_int32_t);
  ROW(sat, i64, ZQV_PRId64, ZQV_int64_t);
  ROW(sat, u8, ZQV_PRIu8, unsigned);
  ROW(sat, u16, ZQV_PRIu16, unsigned);
  ROW(sat, u32, ZQV_PRIu32, ZQV_uint32_t);
  ROW(sat, u64, ZQV_PRIu64, ZQV_uint64_t);
  return 0;
}
