#include "CodeGen/Analysis/PassSize.h"

CPassPostSize::CPassPostSize(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}

void CPassPostSize::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
void CPassSizePragmas::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
