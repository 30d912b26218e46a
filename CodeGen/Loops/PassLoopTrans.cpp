#include "CodeGen/Loops/PassLoopTrans.h"

CPassLoopTrans::CPassLoopTrans(CCompileContext &ctx) {}

void CPassLoopTrans::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
