#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "CodeGen/IR/OperatorFactory.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {

namespace {

std::shared_ptr<CBasicBlock> keptBlock(std::shared_ptr<CExpression> e) {
  auto bb = CBasicBlock::make_singlebb(std::move(e));
  bb->bKeep = true;
  return bb;
}

std::shared_ptr<CExpression> scalarVarDef(const CPos &pos, std::shared_ptr<CVariable> var) {
  auto ref = make_node<CVariableRef>(pos, var, UseDef_Def, CVariableRef::Element_Auto);
  ref->getSize().setType(CSize::SizeType_Scalar);
  return ref;
}

std::shared_ptr<CExpression> singleExp(const node_shared_ptr<CBasicBlock> &bb) {
  return const_cast<CBasicBlock *>(bb.get())->refSingleExp().ptr();
}

bool isIntegerKind(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

// A small constant of the increment's type when that is a signed integer,
// so that counting down does not wrap through the unsigned size type.
std::shared_ptr<CExpression> countConst(const std::shared_ptr<CExpression> &inc, int64_t v) {
  const CDataType &dt = inc->getDT();
  if ((dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Float) && !dt.Unsigned)
    return make_const(CPos(), v, dt);
  return make_constsize(CPos(), v);
}

bool finiteBound(double x) { return std::fabs(x) <= std::numeric_limits<double>::max(); }

} // namespace

//---------------------------------------------------------------- CCRangeLoop

void CCRangeLoop::construct(const CPos &pos, std::shared_ptr<CVariable> var,
                            std::shared_ptr<CExpression> begin, std::shared_ptr<CExpression> end,
                            std::shared_ptr<CExpression> increment) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  VarDefBlk = keptBlock(scalarVarDef(pos, std::move(var)));
  BeginBlk = keptBlock(std::move(begin));
  EndBlk = keptBlock(std::move(end));
  IncrementBlk = keptBlock(increment ? std::move(increment) : make_constsize(pos, 1));
  Body = make_node<CBlock>(pos);
}

void CCRangeLoop::setVar(std::shared_ptr<CVariable> var) {
  VarDefBlk->refSingleExp() = scalarVarDef(Pos, std::move(var));
}

std::shared_ptr<CVariable> CCRangeLoop::getVar() const {
  auto ref = dyn_pointer_cast<CVariableRef>(getVarDef());
  QTV_ASSERT_NODE(ref && "dynamic_pointer_cast<CVariableRef>(VarDefBlk->refSingleExp())", this);
  return ref->getVar();
}

std::shared_ptr<CBlock> CCRangeLoop::getBody() const {
  auto b = dyn_pointer_cast<CBlock>(Body.ptr());
  QTV_ASSERT_NODE(b && "dynamic_pointer_cast<CBlock>(Body)", this);
  return b;
}

std::shared_ptr<CExpression> CCRangeLoop::getVarDef() const { return singleExp(VarDefBlk); }
std::shared_ptr<CExpression> CCRangeLoop::getBegin() const { return singleExp(BeginBlk); }
std::shared_ptr<CExpression> CCRangeLoop::getEnd() const { return singleExp(EndBlk); }
std::shared_ptr<CExpression> CCRangeLoop::getIncrement() const { return singleExp(IncrementBlk); }
void CCRangeLoop::setBegin(std::shared_ptr<CExpression> e) { BeginBlk->refSingleExp() = e; }
void CCRangeLoop::setEnd(std::shared_ptr<CExpression> e) { EndBlk->refSingleExp() = e; }
void CCRangeLoop::setIncrement(std::shared_ptr<CExpression> e) { IncrementBlk->refSingleExp() = e; }

bool CCRangeLoop::isOneIncrement() const {
  auto c = dyn_pointer_cast<CConstantReal>(getIncrement());
  return c && c->getDouble() == 1.0;
}

std::optional<int> CCRangeLoop::getConstIncrement() const {
  auto c = dyn_pointer_cast<CConstantReal>(getIncrement());
  if (!c || double(c->getInt()) != c->getDouble())
    return std::nullopt;
  return c->getInt();
}

std::shared_ptr<CExpression> CCRangeLoop::getRange() const {
  return operatorFactory().scalarBinary(CPos(), EScalarOp::Sub, MatrixAST::clone(getEnd()),
                                        MatrixAST::clone(getBegin()), Language_Unknown);
}

std::shared_ptr<CExpression> CCRangeLoop::getIterationCount() const {
  IOperatorFactory &ops = operatorFactory();
  // (range + inc - 1) div inc counts up, (range + inc + 1) div inc down; with
  // the sign unknown the offset is signum(inc). The maximum with 0 keeps a
  // loop that does not run from a negative count.
  auto inc = getIncrement();
  std::shared_ptr<CExpression> t1;
  switch (getIncrementSign()) {
  case 1:
    t1 = ops.scalarBinary(CPos(), EScalarOp::Sub, MatrixAST::clone(inc), countConst(inc, 1),
                          Language_Unknown);
    break;
  case -1:
    t1 = ops.scalarBinary(CPos(), EScalarOp::Add, MatrixAST::clone(inc), countConst(inc, 1),
                          Language_Unknown);
    break;
  default:
    t1 = ops.scalarBinary(CPos(), EScalarOp::Sub, MatrixAST::clone(inc),
                          ops.signum(CPos(), MatrixAST::clone(inc)), Language_Unknown);
  }
  auto t2 = ops.scalarBinary(CPos(), EScalarOp::Add, getRange(), t1, Language_Unknown);
  auto n =
      ops.scalarBinary(CPos(), EScalarOp::DivTrunc, t2, MatrixAST::clone(inc), Language_Unknown);
  return ops.scalarBinary(CPos(), EScalarOp::Max, countConst(inc, 0), n, Language_Unknown);
}

int CCRangeLoop::getIncrementSign() const {
  if (auto c = dyn_pointer_cast<CConstantReal>(getIncrement())) {
    double d = c->getDouble();
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  }
  auto &vr = getIncrement()->getVR();
  if (vr.Lower > 0)
    return 1;
  if (vr.Upper < 0)
    return -1;
  return 0;
}

std::optional<int64_t> CCRangeLoop::getConstRange64() {
  if (!Breaks.empty())
    return std::nullopt;
  auto r = getRange();
  operatorFactory().foldConstants(findParent<CFunction>(), r);
  auto c = dyn_pointer_cast<CConstantReal>(r);
  if (!c)
    return std::nullopt;
  double d = c->getDouble();
  if (!(std::fabs(d) < 9.2e18) || double(int64_t(d)) != d)
    return std::nullopt;
  return int64_t(d);
}

std::optional<int> CCRangeLoop::getConstRange() {
  auto r = getConstRange64();
  if (!r || *r < std::numeric_limits<int32_t>::min() || *r > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int(*r);
}

std::optional<int> CCRangeLoop::getConstIterationCount() {
  auto r = getConstRange64();
  auto i = getConstIncrement();
  // An increment of 0 would never end; it counts as unknown.
  if (!r || !i || *i == 0)
    return std::nullopt;
  int64_t h = std::llabs(int64_t(*i));
  int64_t n = (h + (*i >= 0 ? *r : -*r) - 1) / h;
  if (n < 0)
    n = 0;
  if (n > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int(n);
}

void CCRangeLoop::propagateRange(std::shared_ptr<CFunction> func) {
  auto var = getVar();
  if (!var)
    return;
  int sign = getIncrementSign();
  if (sign == 0)
    return;
  const CValRange &b = getBegin()->getVR();
  const CValRange &e = getEnd()->getVR();
  const CValRange &inc = getIncrement()->getVR();
  bool integer = isIntegerKind(var->getDT());
  CValRange range;
  if (sign > 0)
    range.setInterval(b.Lower, integer ? e.Upper - 1 : e.Upper);
  else
    range.setInterval(integer ? e.Lower + 1 : e.Lower, b.Upper);
  if (inc.Lower == inc.Upper && inc.Lower != 0 && b.Lower == b.Upper) {
    range.setModulo(std::fabs(inc.Lower));
    range.mergeModulo(std::fabs(b.Lower));
  }
  if (var->Defs.size() != 1)
    return;
  var->getVR() = range;
  std::vector<std::shared_ptr<CExpression>> uses;
  for (auto *u : var->Uses)
    uses.push_back(std::static_pointer_cast<CExpression>(u->shared_from_this()));
  for (auto &u : uses)
    recalcValRange(func, u);
}

std::shared_ptr<CStatement> CCRangeLoop::eliminateDeadCode() {
  auto n = getConstIterationCount();
  if (n && *n == 1) {
    CVisitor_ReplaceVar replace(getVar(), nullptr, getBegin());
    replace.visit_any(Body, "");
    return getBody();
  }
  auto empty = [&] { return make_node<CEmptyStatement>(Pos, 0); };
  if (n && *n == 0)
    return empty();
  if (!n) {
    const CValRange &b = getBegin()->getVR();
    const CValRange &e = getEnd()->getVR();
    int sign = getIncrementSign();
    if (sign > 0 && finiteBound(b.Lower) && finiteBound(e.Upper) && b.Lower >= e.Upper)
      return empty();
    if (sign < 0 && finiteBound(b.Upper) && finiteBound(e.Lower) && b.Upper <= e.Lower)
      return empty();
  }
  if (getBody()->Statements.empty() && getSideEffects(this) == SideEffects_No)
    return empty();
  return nullptr;
}

//---------------------------------------------------------- C expressions

void CCCast::construct(std::shared_ptr<CExpression> exp, std::shared_ptr<CFormat> format,
                       bool ptr) {
  CExpression::construct(exp->Pos);
  Exp = exp;
  Format = format;
  bPtr = ptr;
}

void CCType::construct(std::shared_ptr<CFormat> format) {
  CExpression::construct(CPos());
  SideEffects = SideEffects_No;
  Format = format;
}

void CCSizeOf::construct(std::shared_ptr<CExpression> exp) {
  CExpression::construct(exp->Pos);
  Exp = exp;
  auto &size = getSize();
  size.Exp = nullptr;
  size.Dim.clear();
  size.Intervals.clear();
  size.setType(CSize::SizeType_Scalar);
  getDT().setSizeType();
}

void CCExpPrefix::construct(std::string prefix, std::shared_ptr<CExpression> exp) {
  CExpression::construct(exp->Pos);
  Prefix = std::move(prefix);
  Exp = exp;
  Format = MatrixAST::clone(exp->Format);
}

//------------------------------------------------------------ recalcValRange

void recalcValRange(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> exp) {
  while (exp) {
    CValRange old = exp->getVR();
    operatorFactory().calcValRangeInPlace(func, exp);
    if (exp->getVR().equal(old))
      return;
    exp = dyn_pointer_cast<CExpression>(exp->getParentNode());
  }
}

} // namespace MatrixAST
