#include "CodeGen/Report/PassStats.h"

CPassStats::CPassStats(CCompileContext &ctx) {}

void CPassStats::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
