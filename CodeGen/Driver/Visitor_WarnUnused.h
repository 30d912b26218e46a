// Warns about variables that are never used (W00053).
#pragma once

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_WarnUnused : public MatrixAST::CNodeVisitor {
public:
  void visit(MatrixAST::CNode *node, const char *member) override;
};
