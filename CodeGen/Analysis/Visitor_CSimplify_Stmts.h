// Statement simplification of the C-shaped tree: drops assignments nobody
// reads, self-assignments, removable expressions, useless kills, empty
// statements at block ends, dead loop and if parts and uncalled functions,
// and turns zero-ended character initialisers into string literals. The
// caller repeats runs until one leaves `Changed` false.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CCVarInit;
class CExpression;
} // namespace MatrixAST

class CVisitor_CSimplify_Stmts : public MatrixAST::CNodeModVisitor {
public:
  bool Changed = false;

  // Formats end its walk: one without size expression is not even visited.
  CVisitor_CSimplify_Stmts() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;

  // The string literal of a character list that ends in 0, else null.
  static std::shared_ptr<MatrixAST::CExpression> VarInit2String(MatrixAST::CCVarInit &list);

private:
  void simplifyAssign(std::shared_ptr<MatrixAST::CNode> &slot);
  void becomeEmpty(std::shared_ptr<MatrixAST::CNode> &slot);
};
