// Statement pragmas move down past the size assignments and empty
// statements that loop generation put between them and the statement they
// belong to.
#pragma once

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_Pragma : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression; a
  // block reorders its own list, never the slot that holds it.
  CVisitor_Pragma() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;
};
