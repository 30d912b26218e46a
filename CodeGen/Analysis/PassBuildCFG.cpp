#include "CodeGen/Analysis/PassBuildCFG.h"

void CVisitor_RemoveCFG::visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) {}
