#include "CodeGen/Analysis/PassCSimplify.h"

CPassCSimplify::CPassCSimplify(CCompileContext &ctx, int mode) {}
