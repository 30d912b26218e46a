#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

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

void CAssignExpression::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  Left.changeContainingClass(owner);
  Right.changeContainingClass(owner);
}

void CAssignExpression::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  Left.checkContainingClass(owner);
  Right.checkContainingClass(owner);
}

void CAssignExpression::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Left.get(), "Left");
  v->visit_any(Right.get(), "Right");
}

void CAssignExpression::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Left, "Left");
  v->visit_any(Right, "Right");
}

void CAssignStatement::construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp,
                                 bool print) {
  CStatement::construct(pos);
  Exp = exp;
  Print = print;
}

void CBlockBase::accept(CNodeVisitor *v) {
  for (auto &s : Statements)
    v->visit_any(s.get(), "Statements");
}

void CBlockBase::accept(CNodeModVisitor *v) {
  for (auto &s : Statements)
    v->visit_any(s, "Statements");
}

void CBlock::construct(const CPos &pos, std::shared_ptr<CStatement> first) {
  CStatement::construct(pos);
  if (first)
    Statements.push_back(first);
  Variables = make_node<CVariableContainer>();
}

void CBlock::memberlist_changeContainingClass(CNode *owner) {
  Variables.changeContainingClass(owner);
  CBlockBase::memberlist_changeContainingClass(owner);
}

void CBlock::memberlist_checkContainingClass(CNode *owner) {
  Variables.checkContainingClass(owner);
  CBlockBase::memberlist_checkContainingClass(owner);
}

void CBlock::accept(CNodeVisitor *v) {
  v->visit_any(Variables.get(), "Variables");
  CBlockBase::accept(v);
}

void CBlock::accept(CNodeModVisitor *v) {
  v->visit_any(Variables, "Variables");
  CBlockBase::accept(v);
}

void CForStatement::construct(const CPos &pos, std::shared_ptr<CStatement> range,
                              std::shared_ptr<CStatement> assign,
                              std::shared_ptr<CStatement> body) {
  CStatement::construct(pos);
  Body = body;
  Range = range;
  Assign = assign;
}

void CForStatement::memberlist_changeContainingClass(CNode *owner) {
  CLoopStatement::memberlist_changeContainingClass(owner);
  Range.changeContainingClass(owner);
  Assign.changeContainingClass(owner);
}

void CForStatement::memberlist_checkContainingClass(CNode *owner) {
  CLoopStatement::memberlist_checkContainingClass(owner);
  Range.checkContainingClass(owner);
  Assign.checkContainingClass(owner);
}

void CForStatement::accept(CNodeVisitor *v) {
  CLoopStatement::accept(v);
  if (Range)
    v->visit_any(Range.get(), "Range");
  if (Assign)
    v->visit_any(Assign.get(), "Assign");
}

void CForStatement::accept(CNodeModVisitor *v) {
  CLoopStatement::accept(v);
  if (Range)
    v->visit_any(Range, "Range");
  if (Assign)
    v->visit_any(Assign, "Assign");
}

} // namespace MatrixAST
