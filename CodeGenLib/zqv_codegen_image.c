/* Run-time library module implementation. */
#include "zqv_codegen_image.h"
