#include "CodeGen/Loops/PassLoopify.h"

CPassLoopify::CPassLoopify(CCompileContext &ctx) {}

void CPassLoopify::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
