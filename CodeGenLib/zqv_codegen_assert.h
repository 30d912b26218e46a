/*
 * Run-time checks of generated code. Header only.
 *
 * ZQV_assertidx(check, index, dim) stands for a zero-based array index: it
 * yields the index when it is below the dimension, and otherwise names the
 * check, the index and the dimension on stderr and aborts before the
 * element is touched; what the program printed before stays. A MATLAB
 * index 0 arrives as SIZE_MAX and fails too. The dimension is the array's
 * C extent: for a variable-size array that is its capacity, so an index
 * beyond the current size but within the capacity passes.
 *
 * ZQV_assertalloc(p) passes a heap block on and stops the program when the
 * allocation failed.
 */
#ifndef ZQV_CODEGEN_ASSERT_H
#define ZQV_CODEGEN_ASSERT_H

#include <stdio.h>
#include <stdlib.h>

#include "zqv_codegen.h"

static ZQV_INLINE size_t ZQV_assertidx(size_t check, size_t index, size_t dim) {
  if (index < dim)
    return index;
  /* What the program printed so far stays: abort flushes no stream. */
  (void)fflush(stdout);
  (void)fprintf(stderr, "Index check %lu failed: index %lu is outside the dimension %lu\n",
                (unsigned long)check, (unsigned long)index, (unsigned long)dim);
  abort();
  return index;
}

static ZQV_INLINE void *ZQV_assertalloc(void *p) {
  if (p != NULL)
    return p;
  (void)fflush(stdout);
  (void)fputs("Memory allocation failed: out of memory\n", stderr);
  abort();
  return p;
}

#endif /* ZQV_CODEGEN_ASSERT_H */
