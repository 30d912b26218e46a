#include "CodeGen/IR/MatrixAST_Lambda.h"

#include "CodeGen/Basic/Assert.h"

namespace MatrixAST {

void CLambdaExpr::construct(const CPos &pos, std::shared_ptr<CExpression> exp) {
  CExpression::construct(pos, SideEffects_Unknown,
                         exp ? plain_ptr<CFormat>(exp->Format.get()) : plain_ptr<CFormat>(nullptr));
  Stmts = make_node<CBlock>(pos);
  if (!exp) {
    getSize().setType(CSize::SizeType_Scalar);
    return;
  }
  Exp = exp;
  QTV_ASSERT_NODE(this->Format->Size.isValid(), static_cast<const CNode *>(this));
}

void CLambdaExpr::setExp(std::shared_ptr<CExpression> exp) { Exp = exp; }

} // namespace MatrixAST
