/* Run-time library module: the generated code includes this header when it
   calls the module. */
#ifndef ZQV_CODEGEN_DISPACCURATE_H
#define ZQV_CODEGEN_DISPACCURATE_H

#include "zqv_codegen.h"

#endif
