#include "CodeGen/Analysis/PassSize.h"

CPassPostSize::CPassPostSize(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
