/*
 * The constructor reads neither argument, so context and mode change nothing.
 */
#include "CodeGen/PassCSimplify.h"

CPassCSimplify::CPassCSimplify(CCompileContext& ctx, int mode) {}
