/* Run-time library module implementation. */
#include "zqv_codegen_time.h"
