// Run-time index checks ("assert"): array indices of the C-level program
// that may leave their dimension are wrapped in ZQV_assertidx, which stops
// the program before the element is touched.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CExpression;
class CVariable;
} // namespace MatrixAST

class CPassAssert : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};

// Level 1 checks the indices whose value range does not prove them inside
// the dimension, level 2 and up every index that is not a constant.
class CVisitor_Assert : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_Assert(int32_t level) : m_Level(level) {}

  void visit(MatrixAST::CNode *node, const char *member) override;
  void addAssertIdx(MatrixAST::node_vector_shared_ptr<MatrixAST::CExpression> &indices,
                    std::shared_ptr<MatrixAST::CVariable> var);

private:
  int32_t m_Level;
};
