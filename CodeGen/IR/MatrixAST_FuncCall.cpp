#include "CodeGen/IR/MatrixAST_FuncCall.h"

#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {

void CFuncCall::construct(const CPos &pos, std::string name) {
  CExpression::construct(pos, SideEffects_Unknown);
  Name = std::move(name);
}

size_t CFuncCall::getRealParamCount(EInOut io) const {
  auto &l = io == InOut_In ? ParamIn : ParamOut;
  size_t n = 0;
  for (auto &p : l)
    if (!p->GlobalParameter)
      ++n;
  return n;
}

std::shared_ptr<CParameterExpression> CFuncCall::addParamIn(std::shared_ptr<CExpression> e, bool,
                                                            EParamFormat f) {
  auto p = make_node<CParameterExpression>(e->Pos, e, InOut_In);
  p->ParamFormat = f;
  insert_at(ParamIn, getRealParamCount(InOut_In), p);
  return p;
}

std::shared_ptr<CParameterExpression> CFuncCall::addParamOut(std::shared_ptr<CExpression> e,
                                                             EParamFormat f) {
  auto p = make_node<CParameterExpression>(e->Pos, e, InOut_Out);
  p->ParamFormat = f;
  insert_at(ParamOut, getRealParamCount(InOut_Out), p);
  return p;
}

void CFuncCall::remParamIn(size_t i) {
  if (i < ParamIn.size())
    ParamIn.erase(ParamIn.begin() + i);
}

void CFuncCall::remParamOut(size_t i) {
  if (i < ParamOut.size())
    ParamOut.erase(ParamOut.begin() + i);
}

void CFuncCallUser::setFunction(std::shared_ptr<CFunction> f) {
  auto old = Function.lock();
  if (old == f)
    return;
  if (old) {
    old->Caller.erase(Id);
    if (old->Caller.empty() && old->Template.lock())
      old->removeFromParent();
    else if (old->Mode > CFunction::Parsed)
      old->connectParam();
  }
  Function = f;
  if (!f)
    return;
  f->Caller[Id] = std::static_pointer_cast<CFuncCallUser>(shared_from_this());
  Name = f->getCName();
  if (f->Mode > CFunction::Parsed)
    f->connectParam();
}

bool CFuncCallUser::isFuncLoaded() const { return getFunction()->Mode != CFunction::Parsed; }

void CFuncCallUser::post_clone(CNode *source, SCloneInfo &info) {
  CFuncCall::post_clone(source, info);
  auto old = Function.lock();
  Function.reset();
  setFunction(old);
}

void CFuncCallSpecial::construct(const CPos &pos, std::string name, ESpecialFuncType kind,
                                 ESideEffects effects) {
  CFuncCall::construct(pos, std::move(name));
  Kind = kind;
  CalleeSideEffects = effects;
  getSize().setType(CSize::SizeType_Void);
}

} // namespace MatrixAST
