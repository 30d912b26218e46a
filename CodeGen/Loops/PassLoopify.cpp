#include "CodeGen/Loops/PassLoopify.h"

CPassLoopify::CPassLoopify(CCompileContext &ctx) {}
