// Stop-gaps with their final signatures for the statement-expression
// hoisting: variable replacement, block flattening and the substitution
// test. They give way to the shared tools of the pass framework.
#pragma once

#include <cstdint>
#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CExpression;
class CVariable;

// The expression may be substituted for the variable that holds its value.
bool canReplaceExp(plain_ptr<CExpression> e, bool allowArray);
} // namespace MatrixAST

// Replaces the references of Var by NewVar, or by copies of NewExp.
class CVisitor_ReplaceVar : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CVariable> Var;
  std::shared_ptr<MatrixAST::CVariable> NewVar;
  std::shared_ptr<MatrixAST::CExpression> NewExp;
  uint64_t ReplaceCount = 0;
  uint64_t KeepCount = 0;

  CVisitor_ReplaceVar(std::shared_ptr<MatrixAST::CVariable> var,
                      std::shared_ptr<MatrixAST::CVariable> newVar,
                      std::shared_ptr<MatrixAST::CExpression> newExp)
      : Var(std::move(var)), NewVar(std::move(newVar)), NewExp(std::move(newExp)) {}

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  // False where a reference is the array of an access.
  static bool canReplace(std::shared_ptr<MatrixAST::CExpression> e);
};

// Flattens nested blocks, innermost first.
class CVisitor_OptimizeStatementList : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
