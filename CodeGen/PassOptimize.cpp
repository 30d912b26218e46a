/*
 * Neither the context nor the mode is read during construction.
 */
#include "CodeGen/PassOptimize.h"

CPassOptimize::CPassOptimize(CCompileContext& ctx, int mode) {}
