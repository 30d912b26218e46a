/*
 * Command-line access of generated programs: the number of arguments and
 * one argument as a row of characters.
 *
 * Results and the index are matrices passed as five arguments each: type
 * code, number of dimensions, current extents, allocated extents and the
 * first element. The main function hands its own argc and argv on.
 */
#ifndef ZQV_CODEGEN_ARG_H
#define ZQV_CODEGEN_ARG_H

#include "zqv_codegen.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores argc (the program name included) into the one-element result. */
void ZQV_argc(ZQV_uint32 type, int ndims, size_t *size, const size_t *capacity, void *data,
              int argc);

/* Stores argv[index] into the result row, cut to the row's allocated length
 * and padded with blanks. Index 1 is the first program argument; an index
 * that names no element of argv gives a row of blanks. */
void ZQV_argv(ZQV_uint32 type, int ndims, size_t *size, const size_t *capacity, void *data,
              ZQV_uint32 index_type, int index_ndims, const size_t *index_size,
              const size_t *index_capacity, const void *index_data, int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif /* ZQV_CODEGEN_ARG_H */
