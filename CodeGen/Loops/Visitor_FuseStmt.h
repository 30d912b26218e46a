// Statement fusion: the right side of a marked assignment to a variable is
// substituted into the places that use the variable.
#pragma once

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CExpression;
class CTranslationUnit;
class CVariableRef;
} // namespace MatrixAST

class CVisitor_FuseStmt : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_FuseStmt(std::shared_ptr<MatrixAST::CTranslationUnit> tu) : m_TU(tu) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  // Replaces the uses of the definition by copies of the value; with inFunc
  // also inside the user functions it is passed to.
  void ReplaceVarUses(std::shared_ptr<MatrixAST::CVariableRef> def,
                      std::shared_ptr<MatrixAST::CExpression> value, bool inFunc);

  // The value may stand in for the variable at each use of the definition:
  // it has no effects, and no variable it reads is assigned on a way from
  // the definition to a use.
  static bool canFuse(MatrixAST::CVariableRef &def, MatrixAST::CExpression &value);

private:
  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
};
