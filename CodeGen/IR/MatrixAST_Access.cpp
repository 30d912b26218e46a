#include "CodeGen/IR/MatrixAST_Access.h"

namespace MatrixAST {

void CArrayAccessBase::construct(const CPos &pos, EType type,
                                 const std::vector<std::shared_ptr<CExpression>> &indices) {
  CExpression::construct(pos, SideEffects_Unknown);
  Type = type;
  for (auto &i : indices) {
    Access.push_back(i);
    FullWidthAccess.push_back(false);
  }
  if (Type == Type_CArrayAccess)
    getSize().setType(CSize::SizeType_Scalar);
}

void CArrayAccess::construct(const CPos &pos, EType type, std::shared_ptr<CExpression> exp,
                             const std::vector<std::shared_ptr<CExpression>> &indices) {
  CArrayAccessBase::construct(pos, type, indices);
  Exp = exp;
  getDT() = exp->getDT();
}

} // namespace MatrixAST
