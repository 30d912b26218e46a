#include "CodeGen/Loops/PassOptimize.h"

CPassOptimize::CPassOptimize(CCompileContext &ctx, int mode) {}
