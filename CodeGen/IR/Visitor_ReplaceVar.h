// Substitutes a variable in a subtree, by another variable or by copies of
// an expression.
#pragma once

#include <cstdint>
#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CExpression;
class CVariable;
} // namespace MatrixAST

class CVisitor_ReplaceVar : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CVariable> Var;
  // When set, references are re-pointed to it; else NewExp replaces them.
  std::shared_ptr<MatrixAST::CVariable> NewVar;
  std::shared_ptr<MatrixAST::CExpression> NewExp;
  uint64_t ReplaceCount = 0;
  // References left where no expression may stand.
  uint64_t KeepCount = 0;

  CVisitor_ReplaceVar(std::shared_ptr<MatrixAST::CVariable> var,
                      std::shared_ptr<MatrixAST::CVariable> newVar,
                      std::shared_ptr<MatrixAST::CExpression> newExp)
      : Var(std::move(var)), NewVar(std::move(newVar)), NewExp(std::move(newExp)) {}

  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
  // False where the reference is the array of an access or the variable of
  // an indexed assignment.
  static bool canReplace(std::shared_ptr<MatrixAST::CExpression> ref);
};
