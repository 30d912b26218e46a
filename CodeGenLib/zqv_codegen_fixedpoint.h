/*
 * Run-time library module "FixedPoint": the fixed-point type of generated
 * C++ code. Fixed point needs C++; the compiler refuses it for C output.
 *
 * The types come from an Algorithmic C style <ac_fixed.h> found on the
 * include path, which the program's build must supply. Generated code
 * expects from it:
 *   - the class template ac_fixed<W, I, S> (word length, integer bits,
 *     signedness), constructible from double;
 *   - the members set_val<AC_VAL_MIN>() and set_val<AC_VAL_MAX>(), which
 *     give the smallest and the largest value of the type;
 *   - the conversions ac_to_double(x), ac_to_int(x) and ac_to_uint(x).
 */
#ifndef ZQV_CODEGEN_FIXEDPOINT_H
#define ZQV_CODEGEN_FIXEDPOINT_H

#include "zqv_codegen.h"

#ifdef __cplusplus
#include <ac_fixed.h>
#endif

#endif
