#include "CodeGen/Propagation/Visitor_Decision.h"

// Decision reads are not evaluated yet, so none is lowered.
void CPassSCC::CVisitor_Decision::visit(std::shared_ptr<MatrixAST::CNode> &, const char *) {}
