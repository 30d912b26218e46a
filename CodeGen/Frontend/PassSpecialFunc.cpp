#include "CodeGen/Frontend/PassSpecialFunc.h"

CPassSpecialFunc::CPassSpecialFunc(CCompileContext &ctx, int mode) {}

void CPassSpecialFunc::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
