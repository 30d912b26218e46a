// Strict logical operators of the C form. Not active yet.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CVisitor_LogicalStrict : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;

  explicit CVisitor_LogicalStrict(std::shared_ptr<MatrixAST::CFunction> function)
      : Function(std::move(function)) {}

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override {}
};
