/*
 * The processor's time-stamp counter, for cycle counts of generated code.
 * Header only: the reading is one instruction where the processor has it,
 * the processor time in clock ticks elsewhere.
 */
#ifndef ZQV_CODEGEN_TSC_H
#define ZQV_CODEGEN_TSC_H

#include "zqv_codegen.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#elif !((defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)))
#include <time.h>
#endif

static ZQV_INLINE ZQV_uint64 ZQV_rdtsc(void) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  return (ZQV_uint64)__rdtsc();
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  return (ZQV_uint64)__builtin_ia32_rdtsc();
#else
  return (ZQV_uint64)clock();
#endif
}

#endif /* ZQV_CODEGEN_TSC_H */
