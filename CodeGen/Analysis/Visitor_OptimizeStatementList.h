// Flattens nested blocks, innermost first.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_OptimizeStatementList : public MatrixAST::CNodeModVisitor {
public:
  // A format without size expression holds no block: not visited. A block
  // changes its own list, never the slot that holds it.
  CVisitor_OptimizeStatementList() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
};
