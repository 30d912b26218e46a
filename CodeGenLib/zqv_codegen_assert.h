/* Run-time library module: the generated code includes this header when it
   calls the module. */
#ifndef ZQV_CODEGEN_ASSERT_H
#define ZQV_CODEGEN_ASSERT_H

#include "zqv_codegen.h"

#endif
