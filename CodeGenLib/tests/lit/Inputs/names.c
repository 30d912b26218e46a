/* Declares the names generated code writes for types and limits: the
   dialect's group is chosen with -DNAMES_C90, -DNAMES_CXX98 or -DNAMES_C99.
   Only the run-time header is included, as in a generated file without
   stdint.h. */
#include "zqv_codegen.h"

#if defined(NAMES_C90)
ZQV_int8_t a = ZQV_INT8_MIN;
ZQV_int8_t a2 = ZQV_INT8_MAX;
ZQV_uint16_t b = ZQV_UINT16_MAX;
ZQV_int32_t c = ZQV_INT32_MIN;
ZQV_size_t d = SIZE_MAX;
ZQV_complex_int32_t e = {ZQV_INT32_MIN, ZQV_INT32_MAX};
ZQV_uint64_t f = ZQV_UINT64_MAX;
ZQV_int_t g = INT_MIN;
ZQV_unsigned_t h = UINT_MAX;
ZQV_bool_t i = 1;
#elif defined(NAMES_CXX98)
ZQV_int16_t a = ZQV_INT16_MIN;
ZQV_int16_t a2 = ZQV_INT16_MAX;
ZQV_size_t d = SIZE_MAX;
ZQV_uint32_t b = ZQV_UINT32_MAX;
ZQV_int64_t c = ZQV_INT64_MIN;
ZQV_complex_uint8_t e = {0, ZQV_UINT8_MAX};
#elif defined(NAMES_C99)
ZQV_complex_double_t a = {-DBL_MAX, DBL_MAX};
ZQV_complex_float_t b = {-FLT_MAX, FLT_MAX};
ZQV_double_t c = 1.0;
ZQV_float_t d = 1.0f;
ZQV_char_t e = CHAR_MAX;
#else
#error "no group of names selected"
#endif

/* The limits have the values of their standard counterparts. */
typedef char check_int8[(ZQV_INT8_MIN == -128 && ZQV_INT8_MAX == 127) ? 1 : -1];
typedef char check_uint16[ZQV_UINT16_MAX == 65535 ? 1 : -1];
typedef char check_int32[(ZQV_INT32_MIN < 0 && ZQV_INT32_MIN + ZQV_INT32_MAX == -1) ? 1 : -1];
typedef char check_uint32[ZQV_UINT32_MAX == 0xFFFFFFFFUL ? 1 : -1];
typedef char check_size[SIZE_MAX == (size_t)-1 ? 1 : -1];
