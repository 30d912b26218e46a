#include "CodeGen/Loops/PassOptimize.h"

CPassOptimize::CPassOptimize(CCompileContext &ctx, int mode) {}

void CPassOptimize::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
