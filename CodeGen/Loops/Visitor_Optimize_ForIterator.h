// Inside a for loop, a variable that is nothing but the loop's iterator
// value is replaced by that value.
#pragma once

#include <cstddef>
#include <set>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CForAssignStatement;
}

class CVisitor_Optimize_ForIterator : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  CVisitor_Optimize_ForIterator() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  // The references replaced so far: without one the walk changed nothing.
  size_t replaced() const { return m_Replaced; }

private:
  size_t m_Replaced = 0;
  // The iterator assignments of the loops around the node being visited.
  std::set<const MatrixAST::CForAssignStatement *> m_Loops;
};
