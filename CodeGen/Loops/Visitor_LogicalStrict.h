// Strict logical and/or in their C form: "&&" or "||" when the right operand
// has no side effects, else both operands compared with zero and combined
// bitwise, so that both always run, the left one first.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFunction;
}

class CVisitor_LogicalStrict : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;

  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_LogicalStrict(std::shared_ptr<MatrixAST::CFunction> function)
      : Function(std::move(function)) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;
};
