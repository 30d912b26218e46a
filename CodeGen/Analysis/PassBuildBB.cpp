#include "CodeGen/Analysis/PassBuildBB.h"

void CVisitor_BuildBB::visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) {}
void CVisitor_RemoveBB::visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) {}
