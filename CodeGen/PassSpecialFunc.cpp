/*
 * Context and mode are accepted but not read or kept.
 */
#include "CodeGen/PassSpecialFunc.h"

CPassSpecialFunc::CPassSpecialFunc(CCompileContext& ctx, int mode) {}
