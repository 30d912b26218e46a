/*
 * OpenCL host side of generated programs: the kernels that the compiler
 * extracted from marked loop nests run on the first OpenCL device found.
 * Any OpenCL failure prints its cause to standard error and ends the
 * program with status 1, so that no wrong result is ever printed.
 */
#ifndef ZQV_CODEGEN_OPENCL_H
#define ZQV_CODEGEN_OPENCL_H

#include <stddef.h>

#include "zqv_codegen.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Selects the device and makes room for the given number of kernels; called
   once, before any other call of this module. */
void ZQV_OpenCL_Init(int kernels);
/* Builds the kernel file (relative to the working directory) and makes
   kernel n the kernel function of that name, with the given number of
   arguments. */
void ZQV_OpenCL_RegisterKernel(int n, const char *name, const char *file, int args);
/* Binds argument a of kernel n to the host variable at ptr, whose C type has
   the given bytes. A global argument is a buffer: written to the device when
   in or out is 1, read back after the next run when out is 1. Any other
   argument is passed by value. */
void ZQV_OpenCL_SetKernelArg(int n, int a, void *ptr, size_t bytes, int in, int out);
/* Runs kernel n over the global range g0 x g1 x g2; a 0 for g1 or g2 marks a
   dimension the nest does not have, a 0 for g0, or for g1 while g2 is not 0, an empty range. */
void ZQV_OpenCL_RunKernel(int n, size_t g0, size_t g1, size_t g2);

#ifdef __cplusplus
}
#endif

#endif /* ZQV_CODEGEN_OPENCL_H */
