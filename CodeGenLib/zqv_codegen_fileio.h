/*
 * Run-time file I/O of generated programs: ".zqvdat" variable files.
 *
 * A file is a 76-byte header (the characters "ZQV0", then the type code,
 * the number of dimensions and 16 extents, all unsigned 32-bit big-endian)
 * followed by the elements in column-major order, in the byte order of the
 * writing machine.
 *
 * Plain C (C90 and later, C++98 and later). There are no error returns:
 * every failure prints a message to standard error and ends the process
 * with status 1.
 */
#ifndef ZQV_CODEGEN_FILEIO_H
#define ZQV_CODEGEN_FILEIO_H

#include <stddef.h>
#include <stdio.h>

/* The same fixed-width types as the base header, defined once. */
#ifndef ZQV_BASIC_INT_TYPES_DEFINED
#define ZQV_BASIC_INT_TYPES_DEFINED
#if (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L) ||                                  \
    (defined(__cplusplus) && __cplusplus >= 201103L)
#include <stdint.h>
typedef uint8_t ZQV_uint8;
typedef uint32_t ZQV_uint32;
typedef uint64_t ZQV_uint64;
typedef int64_t ZQV_int64;
#else
/* C90 and C++98 have no 64-bit type of their own. */
#include <limits.h>
typedef unsigned char ZQV_uint8;
typedef unsigned int ZQV_uint32;
#if ULONG_MAX > 0xFFFFFFFFUL
typedef unsigned long ZQV_uint64;
typedef long ZQV_int64;
#elif defined(__GNUC__)
__extension__ typedef unsigned long long ZQV_uint64;
__extension__ typedef long long ZQV_int64;
#elif defined(_MSC_VER)
typedef unsigned __int64 ZQV_uint64;
typedef __int64 ZQV_int64;
#else
#error "no 64-bit integer type known for this compiler"
#endif
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-bit type code of a variable: bits 0-3 class, bit 6 unsigned,
 * bit 7 complex, bits 8-15 width in bytes of one part, bits 16-23 the
 * fraction bits of fixed point. Functions take the code as ZQV_uint32, so
 * both these constants and integer expressions over them can be passed. */
#ifndef ZQV_MATRIX_TYPE_DEFINED
#define ZQV_MATRIX_TYPE_DEFINED
enum matrix_type_t {
  matrix_type_float = 0,
  matrix_type_int = 1,
  matrix_type_bool = 2,
  matrix_type_char = 3,
  matrix_type_fixed = 4,
  matrix_type_struct = 5,
  matrix_type_funchandle = 6,
  matrix_type_unsigned = 0x40,
  matrix_type_complex = 0x80
};
#define matrix_type_make_width(w) (((ZQV_uint32)(w)) << 8)
#define matrix_type_ac_fixed(F) ((ZQV_uint32)matrix_type_fixed | (((ZQV_uint32)(F)) << 16))
#endif

#define ZQV_MAX_DIMS 16

/* How the run-time sees one matrix variable in memory. */
typedef struct ZQV_matrix_t {
  ZQV_uint32 type;
  ZQV_uint8 ndims;
  ZQV_uint64 *size;     /* current extents */
  ZQV_uint64 *capacity; /* allocated extents; may be the same array */
  unsigned char *data;  /* first element */
  ZQV_uint8 flag;
} ZQV_matrix_t;

/* The file header as it lies in the file (76 bytes). */
typedef struct zqvdat_header {
  char magic[4];
  ZQV_uint32 type;
  ZQV_uint32 ndims;
  ZQV_uint32 dims[ZQV_MAX_DIMS];
} zqvdat_header;

/* Converts the 18 words after the magic between host and big-endian order. */
void zqvdat_header_byteorder(zqvdat_header *header);
size_t ZQV_elementsize(const ZQV_matrix_t *desc);
/* Text name of a type code, in a static buffer the next call overwrites. */
const char *ZQV_formatmatrixtype(ZQV_uint32 code);

/* File names are character matrices (a 1-by-N row), the variable follows. */
void ZQV_save(ZQV_uint32 name_type, ZQV_uint8 name_ndims, const ZQV_uint64 *name_size,
              const ZQV_uint64 *name_capacity, const void *name_data, ZQV_uint32 type,
              ZQV_uint8 ndims, const ZQV_uint64 *size, const ZQV_uint64 *capacity,
              const void *data);
void ZQV_save_fp(FILE *fp, ZQV_uint32 type, ZQV_uint8 ndims, const ZQV_uint64 *size,
                 const ZQV_uint64 *capacity, const void *data);
void ZQV_load(ZQV_uint32 type, ZQV_uint8 ndims, ZQV_uint64 *size, const ZQV_uint64 *capacity,
              void *data, ZQV_uint32 name_type, ZQV_uint8 name_ndims, const ZQV_uint64 *name_size,
              const ZQV_uint64 *name_capacity, const void *name_data);
void ZQV_load_fp(FILE *fp, const char *filename, ZQV_uint32 type, ZQV_uint8 ndims, ZQV_uint64 *size,
                 const ZQV_uint64 *capacity, void *data);
void ZQV_save_writedata(FILE *fp, const ZQV_matrix_t *desc);
void ZQV_load_readdata(FILE *fp, const ZQV_matrix_t *desc, const ZQV_uint32 *filedims);

/* Element access (0-based indices). */
void ZQV_submatrix(ZQV_matrix_t *out, const ZQV_matrix_t *desc, ZQV_uint64 index);
void *ZQV_advance(const ZQV_matrix_t *desc, ZQV_uint64 index, int imag);
void *ZQV_advance_2D(const ZQV_matrix_t *desc, ZQV_uint64 i, ZQV_uint64 j, int imag);
void *ZQV_advance_3D(const ZQV_matrix_t *desc, ZQV_uint64 i, ZQV_uint64 j, ZQV_uint64 k, int imag);
double ZQV_getdouble(const ZQV_matrix_t *desc, const void *element);
void ZQV_setdouble(const ZQV_matrix_t *desc, void *element, double value);
/* Character matrix to C string, cut to buffer_size - 1 characters. */
void ZQV_getString(const ZQV_matrix_t *desc, char *buffer, size_t buffer_size);

/* File status as a 1-by-13 row of doubles; size becomes {0, 0} on failure. */
void ZQV_fileinfo(double *data, ZQV_uint64 *size, const char *path);
int ZQV_isfile(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* ZQV_CODEGEN_FILEIO_H */
