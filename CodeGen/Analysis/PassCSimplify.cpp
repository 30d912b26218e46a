#include "CodeGen/Analysis/PassCSimplify.h"

CPassCSimplify::CPassCSimplify(CCompileContext &ctx, int mode) {}

void CPassCSimplify::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
