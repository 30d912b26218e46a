/* Base module of the run-time library. The conversions and complex helpers
   are static inline functions of the header; this file is its compiled
   companion, which every program links. */
#include "zqv_codegen.h"

/* ISO C wants at least one declaration in a translation unit. */
typedef int ZQV_codegen_unit;
