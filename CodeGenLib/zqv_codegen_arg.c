/* Command-line access of generated programs; see zqv_codegen_arg.h. */
#include "zqv_codegen_arg.h"

#include <string.h>

/* Hands the argument count and one argument of the command line to generated code as matrices.
   Both entry points take a matrix as type code, extents, capacities and data, and share helpers
   that decode the type code to read or write one element as a plain number. ZQV_argv reads its
   index through the getter, then stores characters and padding through the setter, which ZQV_argc
   uses for its single value. The product of the capacities bounds the writes, and no state is kept
   between calls. */
static size_t zqv_arg_width(ZQV_uint32 type) {
  size_t width = (type >> 8) & 0xFFu;
  return (type & matrix_type_complex) ? 2 * width : width;
}

/* Element i of a matrix of the given type, read as a double; 0 for a type
 * the module does not know. */
static double zqv_arg_get(ZQV_uint32 type, const void *data, size_t i) {
  /* The step covers both parts of a complex element: element 2 of a complex double matrix starts
     at byte 2 * 16 = 32, and its real part is read. */
  const unsigned char *p = (const unsigned char *)data + i * zqv_arg_width(type);
  const int is_unsigned = (type & matrix_type_unsigned) != 0;
  switch (type & 0xFu) {
  case matrix_type_float:
    if (((type >> 8) & 0xFFu) == sizeof(double)) {
      double v;
      memcpy(&v, p, sizeof v);
      return v;
    }
    if (((type >> 8) & 0xFFu) == sizeof(float)) {
      float v;
      memcpy(&v, p, sizeof v);
      return v;
    }
    return 0.0;
  case matrix_type_int:
  case matrix_type_bool:
  case matrix_type_char:
    switch ((type >> 8) & 0xFFu) {
    case 1:
      /* Bool counts as unsigned here: byte 200 reads as 200 for bool or an unsigned type, but as
         -56 for int8 or char. */
      return is_unsigned || (type & 0xFu) == matrix_type_bool ? (double)p[0]
                                                              : (double)(signed char)p[0];
    case 2: {
      ZQV_uint16_t v;
      memcpy(&v, p, sizeof v);
      return is_unsigned ? (double)v : (double)(ZQV_int16_t)v;
    }
    case 4: {
      ZQV_uint32_t v;
      memcpy(&v, p, sizeof v);
      return is_unsigned ? (double)v : (double)(ZQV_int32_t)v;
    }
    case 8: {
      ZQV_uint64_t v;
      memcpy(&v, p, sizeof v);
      return is_unsigned ? (double)v : (double)(ZQV_int64_t)v;
    }
    default:
      return 0.0;
    }
  default:
    return 0.0;
  }
}

/* Stores a small non-negative whole number into element i. */
static void zqv_arg_set(ZQV_uint32 type, void *data, size_t i, ZQV_uint32 value) {
  unsigned char *p = (unsigned char *)data + i * zqv_arg_width(type);
  switch (type & 0xFu) {
  case matrix_type_float:
    if (((type >> 8) & 0xFFu) == sizeof(double)) {
      double v = (double)value;
      memcpy(p, &v, sizeof v);
    } else if (((type >> 8) & 0xFFu) == sizeof(float)) {
      float v = (float)value;
      memcpy(p, &v, sizeof v);
    }
    return;
  case matrix_type_int:
  case matrix_type_bool:
  case matrix_type_char:
    switch ((type >> 8) & 0xFFu) {
    case 1:
      p[0] = (unsigned char)value;
      return;
    case 2: {
      ZQV_uint16_t v = (ZQV_uint16_t)value;
      memcpy(p, &v, sizeof v);
      return;
    }
    case 4: {
      ZQV_uint32_t v = (ZQV_uint32_t)value;
      memcpy(p, &v, sizeof v);
      return;
    }
    case 8: {
      ZQV_uint64_t v = (ZQV_uint64_t)value;
      memcpy(p, &v, sizeof v);
      return;
    }
    default:
      return;
    }
  default:
    return;
  }
}

static size_t zqv_arg_count(int ndims, const size_t *extents) {
  size_t n = 1;
  int k;
  for (k = 0; k < ndims; ++k)
    n *= extents[k];
  return n;
}

void ZQV_argc(ZQV_uint32 type, int ndims, size_t *size, const size_t *capacity, void *data,
              int argc) {
  int k;
  /* A result without room for one element is left untouched, its size included. */
  if (zqv_arg_count(ndims, capacity) == 0)
    return;
  for (k = 0; k < ndims; ++k)
    size[k] = 1;
  zqv_arg_set(type, data, 0, argc > 0 ? (ZQV_uint32)argc : 0u);
}

void ZQV_argv(ZQV_uint32 type, int ndims, size_t *size, const size_t *capacity, void *data,
              ZQV_uint32 index_type, int index_ndims, const size_t *index_size,
              const size_t *index_capacity, const void *index_data, int argc, char **argv) {
  const char *text = "";
  size_t length = zqv_arg_count(ndims, capacity);
  size_t n = 0;
  size_t i;
  int k;
  (void)index_capacity;
  if (zqv_arg_count(index_ndims, index_size) > 0) {
    double index = zqv_arg_get(index_type, index_data, 0);
    /* Only whole indices inside argv; NaN fails both comparisons. */
    if (index >= 0 && index < (double)argc && index == (double)(int)index && argv)
      text = argv[(int)index];
  }
  /* A null argv entry leaves n at 0, which makes the whole row blank. */
  if (text)
    while (n < length && text[n] != 0)
      ++n;
  /* The row takes its full capacity as size: "abc" in a capacity of 1 by 5 becomes "abc" and two
     blanks. */
  for (k = 0; k < ndims; ++k)
    size[k] = capacity[k];
  /* Going through unsigned char keeps bytes above 127 small: 228 stays 228, where a signed char
     would convert to 4294967268. */
  for (i = 0; i < length; ++i)
    zqv_arg_set(type, data, i, i < n ? (ZQV_uint32)(unsigned char)text[i] : (ZQV_uint32)' ');
}
