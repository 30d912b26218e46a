// Gives a loop that accumulates into a scalar a local accumulator: the loop
// updates a fresh variable and the scalar is updated once after the loop,
// so a variable reached through a pointer is not read and written on every
// pass. Runs on the SSA form of the C-shaped tree.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CAssignStatement;
} // namespace MatrixAST

class CVisitor_CSimplify_Reduction : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;

  // Rewrites the loop around x2 = x1 op e; true when it did.
  bool performReductionAssign(std::shared_ptr<MatrixAST::CAssignStatement> stmt);
};
