/* A generated program's view of the file I/O module: saves, loads and
 * prints double matrices through the character-matrix file names.
 *   driver save FILE        saves [1 2 3; 4 5 6]
 *   driver load FILE R C    loads a double matrix of capacity R-by-C and prints it
 *   driver load3 FILE       loads a 3-D double variable (fails on a 2-D file)
 *   driver loadsingle FILE  loads a single-precision variable
 */
#include "zqv_codegen_fileio.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static double g_data[64];

int main(int argc, char **argv) {
  ZQV_uint64 name_size[2];
  ZQV_uint64 size[3];
  ZQV_uint64 cap[3];
  const char *cmd;
  if (argc < 3)
    return 2;
  cmd = argv[1];
  name_size[0] = 1;
  name_size[1] = strlen(argv[2]);
  if (strcmp(cmd, "save") == 0) {
    static const double m[6] = {1, 4, 2, 5, 3, 6};
    size[0] = 2;
    size[1] = 3;
    ZQV_save(matrix_type_char | matrix_type_make_width(sizeof(char)), 2, name_size, name_size,
             argv[2], matrix_type_float | matrix_type_make_width(sizeof(double)), 2, size, size, m);
    return 0;
  }
  if (strcmp(cmd, "load") == 0 && argc == 5) {
    ZQV_uint64 i, j;
    cap[0] = (ZQV_uint64)atoi(argv[3]);
    cap[1] = (ZQV_uint64)atoi(argv[4]);
    if (cap[0] * cap[1] > 64)
      return 2;
    ZQV_load(matrix_type_float | matrix_type_make_width(sizeof(double)), 2, size, cap, g_data,
             matrix_type_char | matrix_type_make_width(sizeof(char)), 2, name_size, name_size,
             argv[2]);
    printf("size %lu %lu\n", (unsigned long)size[0], (unsigned long)size[1]);
    for (i = 0; i < size[0]; ++i) {
      for (j = 0; j < size[1]; ++j)
        printf(" %g", g_data[j * cap[0] + i]);
      printf("\n");
    }
    return 0;
  }
  if (strcmp(cmd, "load3") == 0) {
    cap[0] = cap[1] = cap[2] = 4;
    ZQV_load(matrix_type_float | matrix_type_make_width(sizeof(double)), 3, size, cap, g_data,
             matrix_type_char | matrix_type_make_width(sizeof(char)), 2, name_size, name_size,
             argv[2]);
    return 0;
  }
  if (strcmp(cmd, "loadsingle") == 0) {
    float f[16];
    cap[0] = cap[1] = 4;
    ZQV_load(matrix_type_float | matrix_type_make_width(sizeof(float)), 2, size, cap, f,
             matrix_type_char | matrix_type_make_width(sizeof(char)), 2, name_size, name_size,
             argv[2]);
    return 0;
  }
  return 2;
}
