/* Run-time library module implementation. */
#include "zqv_codegen_rand.h"
