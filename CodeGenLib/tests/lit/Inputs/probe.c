/* Uses what generated code takes from the two headers. */
#include <stdio.h>

#include "zqv_codegen.h"
#include "zqv_codegen_fileio.h"

int main(void) {
  size_t size[2];
  double data[6];
  struct matrix_rtti_t m;
  float n = NANf, inf = INFINITYf;
  double x = 2.0;
  ZQV_uint8_t u = 200;
  size[0] = 2;
  size[1] = 3;
  m.type = matrix_type_float | matrix_type_make_width(8);
  m.ndims = 2;
  m.size = size;
  m.ssize = size;
  m.data = data;
#pragma ZQV_KILLVAR x
  printf("ndims %d sat %d %d %d %d wrap %d nan %d inf %d u8 %" ZQV_PRIu8 "\n", m.ndims,
         ZQV_sat_i8_d64(300.7), ZQV_sat_i8_d64(-129), ZQV_sat_i8_d64(2.5), ZQV_sat_i8_d64(NAN),
         ZQV_wrap_i8_d64(300.7), n != n, inf > 1e30f, u);
  return x == 2.0 ? 0 : 1;
}
