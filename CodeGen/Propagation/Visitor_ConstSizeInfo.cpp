/*
 * Returns at a format without descending, so expressions inside one reach neither counter; any
 * other node passes the walk on through accept.
 */
#include "CodeGen/Propagation/Visitor_ConstSizeInfo.h"

#include "CodeGen/IR/MatrixAST_Format.h"

void CPassSCC::CVisitor_ConstSizeInfo::visit(MatrixAST::CNode *node, const char *) {
  if (MatrixAST::dyn_cast<MatrixAST::CFormat>(node))
    return;
  if (auto *e = MatrixAST::dyn_cast<MatrixAST::CExpression>(node)) {
    ++All;
    if (e->Format && e->Format->ValRange.isFilled())
      ++Filled;
  }
  node->accept(this);
}
