// Flattens nested blocks, innermost first.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_OptimizeStatementList : public MatrixAST::CNodeModVisitor {
public:
  // A format without size expression holds no block: not visited.
  CVisitor_OptimizeStatementList() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
};
