/*
 * Base header of generated programs: the C types the generated code names,
 * the matrix type codes and the run-time description of a matrix, limits
 * and print formats, complex scalars, and the conversions from floating
 * point and between integer types that never invoke undefined behaviour.
 *
 * Every C and C++ output dialect includes it: C90, C99 and C11, C++98 to
 * C++11, each in its standard, GNU and MISRA form.
 */
#ifndef ZQV_CODEGEN_H
#define ZQV_CODEGEN_H

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>

#if (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L) ||                                  \
    (defined(__cplusplus) && __cplusplus >= 201103L)
#define ZQV_HAVE_STDINT 1
#include <inttypes.h>
#include <stdint.h>
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define ZQV_INLINE inline
#elif defined(__GNUC__)
#define ZQV_INLINE __inline__
#else
#define ZQV_INLINE
#endif

/* ------------------------------------------------------------------------
 * Fixed-width integers (shared with the file I/O module). */
#ifndef ZQV_BASIC_INT_TYPES_DEFINED
#define ZQV_BASIC_INT_TYPES_DEFINED
#ifdef ZQV_HAVE_STDINT
typedef uint8_t ZQV_uint8;
typedef uint32_t ZQV_uint32;
typedef uint64_t ZQV_uint64;
typedef int64_t ZQV_int64;
#else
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

/* The C type names of generated code in the dialects that do not use the
 * standard names. */
#ifndef ZQV_CTYPES_DEFINED
#define ZQV_CTYPES_DEFINED
#ifdef ZQV_HAVE_STDINT
typedef int8_t ZQV_int8_t;
typedef int16_t ZQV_int16_t;
typedef int32_t ZQV_int32_t;
typedef int64_t ZQV_int64_t;
typedef uint8_t ZQV_uint8_t;
typedef uint16_t ZQV_uint16_t;
typedef uint32_t ZQV_uint32_t;
typedef uint64_t ZQV_uint64_t;
#else
typedef signed char ZQV_int8_t;
typedef short ZQV_int16_t;
typedef int ZQV_int32_t;
typedef ZQV_int64 ZQV_int64_t;
typedef unsigned char ZQV_uint8_t;
typedef unsigned short ZQV_uint16_t;
typedef unsigned int ZQV_uint32_t;
typedef ZQV_uint64 ZQV_uint64_t;
#endif
typedef int ZQV_int_t;
/* A function handle value: the number of the handle literal it holds. */
typedef ZQV_int32_t ZQV_funchandle_t;
typedef unsigned ZQV_unsigned_t;
typedef size_t ZQV_size_t;
typedef double ZQV_double_t;
typedef float ZQV_float_t;
typedef char ZQV_char_t;
#if defined(__cplusplus)
typedef bool ZQV_bool_t;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
typedef _Bool ZQV_bool_t;
#else
typedef unsigned char ZQV_bool_t;
#endif
#endif

/* Limits of the fixed-width types: generated code writes these names in the
 * dialects without stdint.h. */
#define ZQV_INT8_MAX 127
#define ZQV_INT8_MIN (-ZQV_INT8_MAX - 1)
#define ZQV_UINT8_MAX 255
#define ZQV_INT16_MAX 32767
#define ZQV_INT16_MIN (-ZQV_INT16_MAX - 1)
#define ZQV_UINT16_MAX 65535
#define ZQV_INT32_MAX 2147483647
#define ZQV_INT32_MIN (-ZQV_INT32_MAX - 1)
#define ZQV_UINT32_MAX 4294967295U
#define ZQV_INT64_MAX ((ZQV_int64)((~(ZQV_uint64)0) >> 1))
#define ZQV_INT64_MIN (-ZQV_INT64_MAX - 1)
#define ZQV_UINT64_MAX (~(ZQV_uint64)0)

/* The size type's limit keeps its standard name in every dialect. */
#ifndef SIZE_MAX
#define SIZE_MAX ((size_t)-1)
#endif

/* ------------------------------------------------------------------------
 * Print formats of the fixed-width types. */
#ifdef ZQV_HAVE_STDINT
#define ZQV_PRId8 PRId8
#define ZQV_PRId16 PRId16
#define ZQV_PRId32 PRId32
#define ZQV_PRId64 PRId64
#define ZQV_PRIu8 PRIu8
#define ZQV_PRIu16 PRIu16
#define ZQV_PRIu32 PRIu32
#define ZQV_PRIu64 PRIu64
#else
#define ZQV_PRId8 "d"
#define ZQV_PRId16 "d"
#define ZQV_PRId32 "d"
#define ZQV_PRIu8 "u"
#define ZQV_PRIu16 "u"
#define ZQV_PRIu32 "u"
#if ULONG_MAX > 0xFFFFFFFFUL
#define ZQV_PRId64 "ld"
#define ZQV_PRIu64 "lu"
#elif defined(_MSC_VER)
#define ZQV_PRId64 "I64d"
#define ZQV_PRIu64 "I64u"
#else
#define ZQV_PRId64 "lld"
#define ZQV_PRIu64 "llu"
#endif
#endif

/* ------------------------------------------------------------------------
 * Non-finite single-precision constants. */
#if defined(NAN) && defined(INFINITY)
#define NANf ((float)NAN)
#define INFINITYf ((float)INFINITY)
#elif defined(__GNUC__)
#define NANf (__builtin_nanf(""))
#define INFINITYf (__builtin_inff())
#else
#define NANf ((float)(HUGE_VAL - HUGE_VAL))
#define INFINITYf ((float)HUGE_VAL)
#endif

/* ------------------------------------------------------------------------
 * Matrix type codes: bits 0-3 class, bit 6 unsigned, bit 7 complex, bits
 * 8-15 width in bytes of one part, bits 16-23 the fraction bits of fixed
 * point. */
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

/* How the run-time sees a matrix: type code, number of dimensions, the
 * current extents, the allocated extents and the first element. */
struct matrix_rtti_t {
  ZQV_uint32 type;
  int ndims;
  size_t *size;
  const size_t *ssize;
  void *data;
};

/* ------------------------------------------------------------------------
 * Complex scalars. */
#define ZQV_DEF_COMPLEX(name, T)                                                                   \
  typedef struct name {                                                                            \
    T r;                                                                                           \
    T i;                                                                                           \
  } name;                                                                                          \
  static ZQV_INLINE name make_##name(T r, T i) {                                                   \
    name c;                                                                                        \
    c.r = r;                                                                                       \
    c.i = i;                                                                                       \
    return c;                                                                                      \
  }
ZQV_DEF_COMPLEX(complex_double_t, double)
ZQV_DEF_COMPLEX(complex_float_t, float)
ZQV_DEF_COMPLEX(complex_int8_t, ZQV_int8_t)
ZQV_DEF_COMPLEX(complex_int16_t, ZQV_int16_t)
ZQV_DEF_COMPLEX(complex_int32_t, ZQV_int32_t)
ZQV_DEF_COMPLEX(complex_int64_t, ZQV_int64_t)
ZQV_DEF_COMPLEX(complex_uint8_t, ZQV_uint8_t)
ZQV_DEF_COMPLEX(complex_uint16_t, ZQV_uint16_t)
ZQV_DEF_COMPLEX(complex_uint32_t, ZQV_uint32_t)
ZQV_DEF_COMPLEX(complex_uint64_t, ZQV_uint64_t)
#undef ZQV_DEF_COMPLEX

/* The same complex types under the names of the dialects with the
 * product's own type names (MISRA) or without stdint.h. */
typedef complex_double_t ZQV_complex_double_t;
typedef complex_float_t ZQV_complex_float_t;
typedef complex_int8_t ZQV_complex_int8_t;
typedef complex_int16_t ZQV_complex_int16_t;
typedef complex_int32_t ZQV_complex_int32_t;
typedef complex_int64_t ZQV_complex_int64_t;
typedef complex_uint8_t ZQV_complex_uint8_t;
typedef complex_uint16_t ZQV_complex_uint16_t;
typedef complex_uint32_t ZQV_complex_uint32_t;
typedef complex_uint64_t ZQV_complex_uint64_t;

/* ------------------------------------------------------------------------
 * Conversions. ZQV_sat_<to>_<from> rounds half away from zero, saturates
 * at the limits of <to> and maps NaN to 0 (MATLAB). ZQV_wrap_<to>_<from>
 * truncates towards zero and wraps modulo 2^n; infinities give the limits
 * and NaN 0 (Scilab). <to> and <from> are compact type codes. The limits
 * are passed as arguments, so no comparison is against a constant outside
 * the range of its operand. */

static ZQV_INLINE double ZQV_round_away(double x) {
  double r;
  if (x >= 0) {
    r = floor(x);
    return x - r >= 0.5 ? r + 1.0 : r;
  }
  r = ceil(x);
  return r - x >= 0.5 ? r - 1.0 : r;
}

static ZQV_INLINE double ZQV_trunc_zero(double x) { return x >= 0 ? floor(x) : ceil(x); }

/* d is integral or infinite; lo and hi are the limits, hi_excl = hi + 1. */
static ZQV_INLINE ZQV_int64 ZQV_clampd_s(double d, ZQV_int64 lo, ZQV_int64 hi, double lo_d,
                                         double hi_excl) {
  if (d != d)
    return 0;
  if (d <= lo_d)
    return lo;
  if (d >= hi_excl)
    return hi;
  return (ZQV_int64)d;
}

static ZQV_INLINE ZQV_uint64 ZQV_clampd_u(double d, ZQV_uint64 hi, double hi_excl) {
  if (d != d || d <= 0)
    return 0;
  if (d >= hi_excl)
    return hi;
  return (ZQV_uint64)d;
}

static ZQV_INLINE ZQV_int64 ZQV_clamp_ss(ZQV_int64 v, ZQV_int64 lo, ZQV_int64 hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

static ZQV_INLINE ZQV_uint64 ZQV_clamp_su(ZQV_int64 v, ZQV_uint64 hi) {
  if (v < 0)
    return 0;
  return (ZQV_uint64)v > hi ? hi : (ZQV_uint64)v;
}

static ZQV_INLINE ZQV_int64 ZQV_clamp_us(ZQV_uint64 v, ZQV_int64 hi) {
  return v > (ZQV_uint64)hi ? hi : (ZQV_int64)v;
}

static ZQV_INLINE ZQV_uint64 ZQV_clamp_uu(ZQV_uint64 v, ZQV_uint64 hi) { return v > hi ? hi : v; }

/* The residue of an integral finite d modulo 2^bits (modulus = 2^bits). */
static ZQV_INLINE ZQV_uint64 ZQV_residue_d(double d, double modulus, ZQV_uint64 mask) {
  double m;
  if (d < 0) {
    m = fmod(-d, modulus);
    return (ZQV_uint64)0 - ((ZQV_uint64)m & mask);
  }
  m = fmod(d, modulus);
  return (ZQV_uint64)m;
}

/* The signed value of n-bit two's-complement bits u (u <= mask). */
static ZQV_INLINE ZQV_int64 ZQV_to_signed(ZQV_uint64 u, ZQV_uint64 mask, ZQV_int64 hi) {
  u &= mask;
  if (u <= (ZQV_uint64)hi)
    return (ZQV_int64)u;
  return -(ZQV_int64)(mask - u) - 1;
}

static ZQV_INLINE ZQV_int64 ZQV_wrapd_s(double d, ZQV_int64 lo, ZQV_int64 hi, ZQV_uint64 mask,
                                        double modulus) {
  if (d != d)
    return 0;
  if (d > DBL_MAX)
    return hi;
  if (d < -DBL_MAX)
    return lo;
  return ZQV_to_signed(ZQV_residue_d(ZQV_trunc_zero(d), modulus, mask), mask, hi);
}

static ZQV_INLINE ZQV_uint64 ZQV_wrapd_u(double d, ZQV_uint64 hi, double modulus) {
  if (d != d)
    return 0;
  if (d > DBL_MAX)
    return hi;
  if (d < -DBL_MAX)
    return 0;
  return ZQV_residue_d(ZQV_trunc_zero(d), modulus, hi) & hi;
}

/* Targets: code, C type, signedness (s/u), lowest, highest, mask, 2^bits. */
#define ZQV_TARGETS(X, from, F, kind)                                                              \
  X(i8, ZQV_int8_t, s, (-127 - 1), 127, 0xFF, 256.0, from, F, kind)                                \
  X(i16, ZQV_int16_t, s, (-32767 - 1), 32767, 0xFFFF, 65536.0, from, F, kind)                      \
  X(i32, ZQV_int32_t, s, (-2147483647L - 1), 2147483647L, 0xFFFFFFFFUL, 4294967296.0, from, F,     \
    kind)                                                                                          \
  X(i64, ZQV_int64_t, s, ZQV_INT64_MIN, ZQV_INT64_MAX, ZQV_UINT64_MAX, 18446744073709551616.0,     \
    from, F, kind)                                                                                 \
  X(u8, ZQV_uint8_t, u, 0, 0xFF, 0xFF, 256.0, from, F, kind)                                       \
  X(u16, ZQV_uint16_t, u, 0, 0xFFFF, 0xFFFF, 65536.0, from, F, kind)                               \
  X(u32, ZQV_uint32_t, u, 0, 0xFFFFFFFFUL, 0xFFFFFFFFUL, 4294967296.0, from, F, kind)              \
  X(u64, ZQV_uint64_t, u, 0, ZQV_UINT64_MAX, ZQV_UINT64_MAX, 18446744073709551616.0, from, F,      \
    kind)                                                                                          \
  X(uz, size_t, u, 0, ((size_t)-1), ((size_t)-1), ((double)(size_t)-1 + 1.0), from, F, kind)

/* From floating point. */
#define ZQV_CONV_f_s(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) {                                                 \
    return (T)ZQV_clampd_s(ZQV_round_away((double)x), lo, hi, (double)(lo), (double)(hi) + 1.0);   \
  }                                                                                                \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) {                                                \
    return (T)ZQV_wrapd_s((double)x, lo, hi, mask, mod);                                           \
  }
#define ZQV_CONV_f_u(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) {                                                 \
    return (T)ZQV_clampd_u(ZQV_round_away((double)x), hi, (double)(hi) + 1.0);                     \
  }                                                                                                \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) { return (T)ZQV_wrapd_u((double)x, hi, mod); }
/* From a signed integer. */
#define ZQV_CONV_s_s(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) { return (T)ZQV_clamp_ss((ZQV_int64)x, lo, hi); } \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) {                                                \
    return (T)ZQV_to_signed((ZQV_uint64)(ZQV_int64)x, mask, hi);                                   \
  }
#define ZQV_CONV_s_u(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) { return (T)ZQV_clamp_su((ZQV_int64)x, hi); }     \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) {                                                \
    return (T)((ZQV_uint64)(ZQV_int64)x & (ZQV_uint64)(mask));                                     \
  }
/* From an unsigned integer. */
#define ZQV_CONV_u_s(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) { return (T)ZQV_clamp_us((ZQV_uint64)x, hi); }    \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) {                                                \
    return (T)ZQV_to_signed((ZQV_uint64)x, mask, hi);                                              \
  }
#define ZQV_CONV_u_u(to, T, lo, hi, mask, mod, from, F)                                            \
  static ZQV_INLINE T ZQV_sat_##to##_##from(F x) { return (T)ZQV_clamp_uu((ZQV_uint64)x, hi); }    \
  static ZQV_INLINE T ZQV_wrap_##to##_##from(F x) {                                                \
    return (T)((ZQV_uint64)x & (ZQV_uint64)(mask));                                                \
  }

#define ZQV_CONV_PICK(to, T, sign, lo, hi, mask, mod, from, F, kind)                               \
  ZQV_CONV_##kind##_##sign(to, T, lo, hi, mask, mod, from, F)

ZQV_TARGETS(ZQV_CONV_PICK, d64, double, f)
ZQV_TARGETS(ZQV_CONV_PICK, s32, float, f)
ZQV_TARGETS(ZQV_CONV_PICK, i8, ZQV_int8_t, s)
ZQV_TARGETS(ZQV_CONV_PICK, i16, ZQV_int16_t, s)
ZQV_TARGETS(ZQV_CONV_PICK, i32, ZQV_int32_t, s)
ZQV_TARGETS(ZQV_CONV_PICK, i64, ZQV_int64_t, s)
ZQV_TARGETS(ZQV_CONV_PICK, u8, ZQV_uint8_t, u)
ZQV_TARGETS(ZQV_CONV_PICK, u16, ZQV_uint16_t, u)
ZQV_TARGETS(ZQV_CONV_PICK, u32, ZQV_uint32_t, u)
ZQV_TARGETS(ZQV_CONV_PICK, u64, ZQV_uint64_t, u)
ZQV_TARGETS(ZQV_CONV_PICK, uz, size_t, u)

#undef ZQV_CONV_PICK
#undef ZQV_CONV_f_s
#undef ZQV_CONV_f_u
#undef ZQV_CONV_s_s
#undef ZQV_CONV_s_u
#undef ZQV_CONV_u_s
#undef ZQV_CONV_u_u
#undef ZQV_TARGETS

#endif /* ZQV_CODEGEN_H */
