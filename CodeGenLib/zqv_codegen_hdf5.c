/* Run-time library module implementation. */
#include "zqv_codegen_hdf5.h"
#include "zqv_codegen_fileio.h"
