#include "CodeGen/Report/PassSubProcess.h"

CPassSubProcess::CPassSubProcess(CCompileContext &ctx) {}

void CPassSubProcess::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
