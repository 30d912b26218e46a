#include "CodeGen/Frontend/PassSpecialFunc.h"

CPassSpecialFunc::CPassSpecialFunc(CCompileContext &ctx, int mode) {}
