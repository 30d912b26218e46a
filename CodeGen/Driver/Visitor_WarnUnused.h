// Warns about variables that are never used (W00053).
#pragma once

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_WarnUnused : public MatrixAST::CNodeVisitor {
public:
  // A format without size expression holds no variable: passed by unread.
  CVisitor_WarnUnused() { SkipBareFormats = true; }
  void visit(MatrixAST::CNode *node, const char *member) override;

  // Set when no expression holds statements (no lambda): variables lie in
  // the blocks of statements only, and expressions are passed by.
  bool SkipExpressions = false;
};
