#include "CodeGen/IR/MatrixAST_FuncCall.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_CallAdapter.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {

//------------------------------------------------------------------ CFuncCall

void CFuncCall::construct(const CPos &pos, std::string name) {
  CExpression::construct(pos, SideEffects_Unknown);
  Name = std::move(name);
}

void CFuncCallHandle::construct(const CPos &pos, std::shared_ptr<CExpression> callee) {
  CExpression::construct(pos, SideEffects_Unknown);
  HandleExp = std::move(callee);
}

void CFuncCall::setVoid() {
  getSize().setType(CSize::SizeType_Void);
  // No value: the same type the data-type rule gives a call without result.
  getDT() = CDataType().set(CDataType::DataType_Void, -1, false, false, -1);
}

size_t CFuncCall::getRealParamCount(EInOut io) const {
  auto &l = io == InOut_In ? ParamIn : ParamOut;
  size_t n = 0;
  for (auto &p : l)
    if (!p->GlobalParameter)
      ++n;
  return n;
}

std::shared_ptr<CParameterExpression> CFuncCall::addParamIn(std::shared_ptr<CExpression> e,
                                                            bool flag, EParamFormat f) {
  auto p = make_node<CParameterExpression>(e->Pos, e, InOut_In);
  p->ParamFormat = f;
  p->Format->FixedDataType = flag;
  insert_at(ParamIn, getRealParamCount(InOut_In), p);
  return p;
}

void CFuncCall::addParamIn(const std::vector<std::shared_ptr<CExpression>> &v, bool flag,
                           EParamFormat f) {
  for (auto &e : v)
    addParamIn(e, flag, f);
}

std::shared_ptr<CParameterExpression> CFuncCall::addParamOut(std::shared_ptr<CExpression> e,
                                                             EParamFormat f) {
  auto p = make_node<CParameterExpression>(e->Pos, e, InOut_Out);
  p->ParamFormat = f;
  p->Format = MatrixAST::clone(e->Format);
  insert_at(ParamOut, getRealParamCount(InOut_Out), p);
  if (getRealParamCount(InOut_Out) == 1)
    Format = MatrixAST::clone(e->Format);
  return p;
}

void CFuncCall::addParamOut(const std::vector<std::shared_ptr<CExpression>> &v) {
  for (auto &e : v)
    addParamOut(e, ParamFormat_Default);
}

std::shared_ptr<CParameterExpression> CFuncCall::addParamOut(const CDataType &dt, const CSize &size,
                                                             EParamFormat f) {
  auto e = adapter::makeEmptyLValue(Pos);
  e->getDT() = dt;
  e->getSize() = MatrixAST::clone(size);
  return addParamOut(e, f);
}

std::shared_ptr<CParameterExpression>
CFuncCall::addParamOut(const CDataType &dt, std::vector<std::shared_ptr<CExpression>> dims,
                       EParamFormat f) {
  CSize size;
  size.setConstNDim(dim_t(dims.size()));
  size.setDimension(dims);
  return addParamOut(dt, size, f);
}

void CFuncCall::remParamIn(size_t i) {
  if (i < ParamIn.size())
    ParamIn.erase(ParamIn.begin() + i);
}

void CFuncCall::remParamOut(size_t i) {
  if (i >= ParamOut.size())
    return;
  ParamOut.erase(ParamOut.begin() + i);
  if (!useReturn())
    setVoid();
  else if (i == 0)
    Format = MatrixAST::clone(ParamOut.front()->Format);
}

bool CFuncCall::useReturn() const {
  if (!dyn_cast<const CFuncCallUser>(this) && !ParamOut.empty() &&
      ParamOut.front()->ParamFormat == ParamFormat_Return)
    return true;
  return !ParamOut.empty() && node_kind_cast<CExpression>(Parent.lock().get());
}

bool CFuncCall::aliasToParamOut(std::shared_ptr<CVariableRef> ref) const {
  auto target = adapter::getMemVar(ref->getVar());
  if (!target)
    return false;
  for (auto &p : ParamOut) {
    auto out = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
    if (out && adapter::getMemVar(out->getVar()) == target)
      return true;
  }
  return false;
}

//-------------------------------------------------------------- CFuncCallUser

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

CFuncCallUser::~CFuncCallUser() {
  // A call that is dropped (folded away, its statement removed, a discarded
  // copy) leaves its callee's registry, so the callee counts only live
  // callers; the one caller left gets its arguments connected again.
  auto f = Function.lock();
  if (!f)
    return;
  auto it = f->Caller.find(Id);
  if (it == f->Caller.end() || !it->second.expired())
    return;
  f->Caller.erase(it);
  if (f->Caller.size() == 1 && f->Mode > CFunction::Parsed && !f->ParamInStmt.expired() &&
      !f->ParamOutStmt.expired() && !f->Caller.begin()->second.expired())
    f->connectParam();
}

bool CFuncCallUser::isFuncLoaded() const { return getFunction()->Mode != CFunction::Parsed; }

void CFuncCallUser::check() {
  CFuncCall::check();
  // Name resolution makes calls of a parsed template unbound; they are bound
  // when the template is instantiated, and from then on must stay bound.
  auto owner = findParent<CFunction>();
  if (owner && owner->Mode <= CFunction::Parsed)
    return;
  QTV_ASSERT_NODE(this->getFunction(), this);
}

void CFuncCallUser::post_clone(CNode *source, SCloneInfo &info) {
  CFuncCall::post_clone(source, info);
  auto old = Function.lock();
  Function.reset();
  setFunction(old);
}

//----------------------------------------------------------- CFuncCallSpecial

void CFuncCallSpecial::construct(const CPos &pos, std::string name, ESpecialFuncType kind,
                                 ESideEffects effects) {
  CFuncCall::construct(pos, std::move(name));
  Kind = kind;
  CalleeSideEffects = effects;
  setVoid();
}

namespace {
QTVError::SAttr paramAttr(const std::string &name, size_t i) {
  return QTVError::SAttr().add("funcname", name).add("paramno", std::to_string(i + 1));
}
} // namespace

std::shared_ptr<CConstantReal> CFuncCallSpecial::GetParameterConst(size_t i) const {
  std::shared_ptr<CConstantReal> c;
  if (i < ParamIn.size())
    c = get_constant(ParamIn[i]->Exp.ptr());
  if (!c)
    QTVError::Error.Raise(Pos, ErrorInfo_ParamConst, paramAttr(Name, i), false);
  return c;
}

std::string CFuncCallSpecial::GetParameterString(size_t i) const {
  std::string s;
  if (i >= ParamIn.size() || !adapter::getString(ParamIn[i]->Exp.get(), &s))
    QTVError::Error.Raise(i < ParamIn.size() ? ParamIn[i]->Pos : Pos, ErrorInfo_ParamStr,
                          paramAttr(Name, i), false);
  return s;
}

bool CFuncCallSpecial::IsParameterString(size_t i) const {
  std::string s;
  return i < ParamIn.size() && adapter::getString(ParamIn[i]->Exp.get(), &s);
}

void CFuncCallSpecial::RaiseError_ParamInvalid(size_t i) const {
  QTVError::Error.Raise(i < ParamIn.size() ? ParamIn[i]->Pos : Pos, ErrorInfo_ParamInvalid,
                        paramAttr(Name, i), false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}

//----------------------------------------------------------- CFuncCallLibrary

void CFuncCallLibrary::construct(const CPos &pos, std::string name, const CQTVPath &file,
                                 ESideEffects effects) {
  CFuncCall::construct(pos, std::move(name));
  if (!file.Path.empty())
    Files[file] = ECFileType(0);
  CalleeSideEffects = effects;
  setVoid();
}

//--------------------------------------------------------------- CCTerminator

void CCTerminator::construct(std::string name, const CDataType &dt, const CQTVPath &file) {
  CExpression::construct(CPos(), SideEffects_No);
  Name = std::move(name);
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = dt;
  File = file;
}

} // namespace MatrixAST
