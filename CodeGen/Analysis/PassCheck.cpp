#include "CodeGen/Analysis/PassCheck.h"

int CVisitor_Check::CheckCount = 0;

void CVisitor_Check::visit(MatrixAST::CNode *node, const char *) {
  node->check();
  node->accept(this);
}
