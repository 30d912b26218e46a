// Pragma statements rewritten for the C form. Not active yet.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CVisitor_Pragma : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override {}
};
