#include "CodeGen/Propagation/Visitor_FuncCallHandle.h"

// The function-handle lattice settles no target yet: nothing to lower.
void CPassSCC::CVisitor_FuncCallHandle::start(std::shared_ptr<MatrixAST::CTranslationUnit>) {}

void CPassSCC::CVisitor_FuncCallHandle::visit(std::shared_ptr<MatrixAST::CNode> &, const char *) {}
