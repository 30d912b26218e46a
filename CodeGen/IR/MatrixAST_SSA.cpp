#include "CodeGen/IR/MatrixAST_SSA.h"

#include "CodeGen/IR/MatrixAST_CallAdapter.h"

namespace MatrixAST {

void CPhiExpression::construct(const CPos &pos, std::shared_ptr<CVariableRef> def) {
  CExpression::construct(pos, SideEffects_No, def ? def->Format.get() : nullptr);
  Def = def;
}

void CPhiExpression::eraseUse(size_t index) {
  if (index < Use.size())
    Use.erase(Use.begin() + index);
  if (index < UseEdge.size())
    UseEdge.erase(UseEdge.begin() + index);
}

void CPhiStatement::construct(const CPos &pos, std::shared_ptr<CVariableRef> def) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  Exp = make_node<CPhiExpression>(pos, def);
}

void CPiStatement::construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  Exp = exp;
  RightClassName = exp && exp->Right ? exp->Right->getClassName() : std::string();
}

void CPiExpression::construct(const CPos &pos, std::shared_ptr<CExpression> exp) {
  CExpression::construct(pos, SideEffects_Unknown);
  Exp = exp;
}

void CPiLoopEnd::construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                           std::shared_ptr<CLoopStatement> loop) {
  CPiExpression::construct(pos, exp);
  Loop = loop;
}

void CPiSubElement::construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                              std::shared_ptr<CStructAccess> access) {
  CPiExpression::construct(pos, exp);
  adapter::setStructAccessLink(Access, access);
}

std::string CPiSubElement::getElement() const {
  return adapter::getStructElementName(Access.lock());
}

std::string CPiSubElement::getInfo() const { return CNode::getInfo() + "<" + getElement() + ">"; }

void CPiRangePrevNext::construct(const CPos &pos, std::shared_ptr<CExpression> exp, bool next) {
  CPiExpression::construct(pos, exp);
  Next = next;
}

} // namespace MatrixAST
