#include "CodeGen/Propagation/PassSCC.h"

void CPassSCC::CheckBottom() {}

void CPassSCC::CheckTop() {}

void CPassSCC::ApplyFunctions(std::shared_ptr<MatrixAST::CTranslationUnit>) {}
