// Inlining of marked calls of user functions: a copy of the callee's body
// takes the place of the call statement.
#pragma once

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFuncCallUser;
class CTranslationUnit;
} // namespace MatrixAST

class CVisitor_InlineFunc : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_InlineFunc(std::shared_ptr<MatrixAST::CTranslationUnit> tu) : m_TU(tu) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  // The block that replaces the call's statement, or null when the call
  // stays (a callee that returns early).
  std::shared_ptr<MatrixAST::CNode> InlineFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call);

private:
  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
};
