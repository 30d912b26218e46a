#include "CodeGen/IR/MatrixASTStmt.h"

#include "CodeGen/Analysis/Visitor_ExpStatement.h"

namespace MatrixAST {

void CStatement::member_assigned(std::shared_ptr<CNode> child) {
  CNode::member_assigned(child);
  if (dynamic_cast<CExpression *>(child.get()))
    CVisitor_ExpStatement::run(child.get(), shared_from_this<CStatement>());
}

void CExpressionStatement::construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                                     bool print) {
  CStatement::construct(pos);
  Exp = exp;
  Print = print;
}

void CAssignExpression::construct(const CPos &pos, std::shared_ptr<CExpression> left,
                                  std::shared_ptr<CExpression> right) {
  CExpression::construct(pos, SideEffects_Unknown);
  Left = left;
  Right = right;
  if (right && right->getSize().isScalar())
    getSize().setType(CSize::SizeType_Scalar);
}

void CAssignStatement::construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp,
                                 bool print) {
  CStatement::construct(pos);
  Exp = exp;
  Print = print;
}

void CBlock::construct(const CPos &pos, std::shared_ptr<CStatement> first) {
  CStatement::construct(pos);
  if (first)
    Statements.push_back(first);
  Variables = make_node<CVariableContainer>();
}

} // namespace MatrixAST
