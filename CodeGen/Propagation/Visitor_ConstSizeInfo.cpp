#include "CodeGen/Propagation/Visitor_ConstSizeInfo.h"

#include "CodeGen/IR/MatrixAST_Format.h"

void CPassSCC::CVisitor_ConstSizeInfo::visit(MatrixAST::CNode *node, const char *) {
  if (dynamic_cast<MatrixAST::CFormat *>(node))
    return;
  if (auto *e = dynamic_cast<MatrixAST::CExpression *>(node)) {
    ++All;
    if (e->Format && e->Format->ValRange.isFilled())
      ++Filled;
  }
  node->accept(this);
}
