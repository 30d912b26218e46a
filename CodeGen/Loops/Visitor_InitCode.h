// Init-code hoisting: a marked call without inputs runs once, at the start
// of the program, and its results become globals.
#pragma once

#include <set>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFuncCallUser;
class CStatement;
class CTranslationUnit;
} // namespace MatrixAST

class CVisitor_InitCode : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_InitCode(std::shared_ptr<MatrixAST::CTranslationUnit> tu) : m_TU(tu) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  // Moves the call's statement to the start of the function at the top of
  // its call chain; false, and nothing changes, when a function on the way
  // has several callers.
  bool moveFuncCallOut(std::shared_ptr<MatrixAST::CFuncCallUser> call);

private:
  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
  std::set<const MatrixAST::CStatement *> m_Moved;
  // What took the moved statement's place.
  std::shared_ptr<MatrixAST::CNode> m_Placeholder;
};
