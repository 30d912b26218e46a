#include "CodeGen/IR/MatrixAST_Return.h"

namespace MatrixAST {

void CReturnStatement::construct(const CPos &pos, std::shared_ptr<CExpression> exp) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  Exp = exp;
}

} // namespace MatrixAST
