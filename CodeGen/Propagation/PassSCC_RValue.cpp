#include <cmath>
#include <optional>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;
using SCC::ifRuleClass;
using SCC::isUnsetGlobal;
using SCC::readLattice;
using SCC::readPiLoopEnd;

bool SCC::isUnsetGlobal(const CPhiExpression &phi) {
  auto var = phi.Def ? phi.Def->getVar() : nullptr;
  return var && var->bGlobal;
}

std::vector<COperator *> SCC::shortCircuitsAbove(const CExpression &exp) {
  std::vector<COperator *> out;
  const CNode *child = &exp;
  for (auto p = exp.getParentNode(); p; child = p.get(), p = p->getParentNode()) {
    auto *op = dyn_cast<COperator>(p.get());
    if (op && op->Child.size() >= 2 && op->Child[1].get() == child && op->Child[0] &&
        MatrixOperators::isop_binary_shortcircuit(op))
      out.push_back(op);
    if (!dyn_cast<CExpression>(p.get()))
      break;
  }
  return out;
}

bool SCC::inShortCircuitRight(const CExpression &exp) { return !shortCircuitsAbove(exp).empty(); }

CParameterExpression *SCC::conditionalGlobalBefore(const CParameterExpression &p) {
  if (p.IO != InOut_Out || !p.isGlobalParameter() || p.InFunction())
    return nullptr;
  auto *out = dyn_cast<CVariableRef>(p.Exp.get());
  auto call = p.getFuncCall();
  if (!out || !call || !inShortCircuitRight(p))
    return nullptr;
  for (auto &in : call->ParamIn) {
    auto *ref = in && in->isGlobalParameter() ? dyn_cast<CVariableRef>(in->Exp.get()) : nullptr;
    if (ref && ref->getVar() == out->getVar())
      return in.get();
  }
  return nullptr;
}

namespace {

// A constant made by the propagation, wrapped and with a complete format.
std::shared_ptr<CExpression> madeConst(std::shared_ptr<CExpression> c,
                                       std::shared_ptr<CFunction> function) {
  auto m = make_matrix(std::move(c));
  CalcFormat::CalcFormatInPlace(m, std::move(function));
  return m;
}

std::shared_ptr<CExpression> madeUndef(const CPos &pos, int32_t kind,
                                       std::shared_ptr<CFunction> function) {
  auto u = make_node<CUndefValue>(pos, kind);
  CalcFormat::CalcFormatInPlace(u, std::move(function));
  return u;
}

CExpression *argument(const CFuncCall &call, size_t i) {
  return i < call.ParamIn.size() ? call.ParamIn[i].get() : nullptr;
}

bool isLoopBack(const node_weak_ptr<CCtrlFlowEdge> &e) {
  auto edge = e.lock();
  if (!edge)
    return false;
  if (edge->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack))
    return true;
  // A while loop whose body ends in a branch comes back to its condition
  // over that branch's own edge: an edge into the condition from within
  // the loop is its back edge all the same.
  auto loop = edge->getLoopBackLoopStmt();
  auto from = edge->From.lock();
  if (!loop || !from || !dyn_cast<CWhileStatement>(loop.get()))
    return false;
  for (auto p = from->getParentNode(); p; p = p->getParentNode())
    if (p.get() == static_cast<CNode *>(loop.get()))
      return true;
  return false;
}

bool hasLoopBack(const CPhiExpression &phi) {
  for (const auto &e : phi.UseEdge)
    if (isLoopBack(e))
      return true;
  return false;
}

// Whether the use whose record h holds comes over a loop's back edge.
bool arrivesOverLoopBack(const CPhiExpression &phi, const SCC::CLatticeAccess &h) {
  if (!h.EI)
    return false;
  for (size_t i = 0; i < phi.Use.size() && i < phi.UseEdge.size(); ++i)
    if (phi.Use[i].get() == h.EI->Node.get())
      return isLoopBack(phi.UseEdge[i]);
  return false;
}

} // namespace

// A decision's value: the program's own setting first, then a finite value
// from the command line, else the default argument.
CPassSCC::CLatticeVal CPassSCC::calcDecision(CLatticeAccess &a, CFuncCallSpecial &call,
                                             bool &recalc) {
  CExpInfo &I = *a.EI;
  const std::string name =
      getDecisions().getCallPath(I.Function) + "." + call.GetParameterString(1);
  CDecisionContainer::SDecision &d = getDecisions().Decisions[name];
  d.Reader = I.shared_from_this();
  if (auto setter = d.Setter.lock()) {
    // Recomputed whenever the setting changes; a setting met after the
    // default was taken replaces it instead of giving the value up, and one
    // not computed yet leaves the value as it was.
    recalc = true;
    I.insertDep(setter.get(), SCC::EDepType::Var);
    CLatticeVal set = readLattice<CLatticeVal>(a.getLA(static_cast<CExpInfo *>(setter.get())));
    if (!set.isTop())
      return set;
  }
  if (std::isfinite(d.Value))
    return CLatticeVal(ELatticeStatus::Const,
                       madeConst(make_constdbl(call.Pos, d.Value), I.Function));
  return readLattice<CLatticeVal>(a.getLA(argument(call, 0)));
}

CPassSCC::CLatticeVal CPassSCC::calcSetDecision(CLatticeAccess &a, CFuncCallSpecial &call) {
  CExpInfo &I = *a.EI;
  const std::string name =
      getDecisions().getCallPath(I.Function) + "." + call.GetParameterString(0);
  CDecisionContainer::SDecision &d = getDecisions().Decisions[name];
  d.Setter = I.shared_from_this();
  // The reader is woken when this value changes.
  if (auto reader = d.Reader.lock())
    reader->insertDep(&I, SCC::EDepType::Var);
  return readLattice<CLatticeVal>(a.getLA(argument(call, 1)));
}

std::optional<CPassSCC::CLatticeVal> CPassSCC::CalcLattice_RValue(CLatticeAccess &a, bool &recalc) {
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());
  const CLatticeVal bottom(ELatticeStatus::Bottom);
  auto valOf = [&](CExpression *e) { return readLattice<CLatticeVal>(a.getLA(e)); };

  if (auto *ref = dyn_cast<CVariableRef>(exp)) {
    if (ref->getUseDef() == UseDef_Pseudo)
      return bottom;
    QTV_ASSERT_NODE(ref->getElement() != CVariableRef::Element_Size &&
                        ref->getElement() != CVariableRef::Element_NDim,
                    exp);
    if (!ref->getSSADef())
      return bottom;
    return valOf(ref->getSSADef().get());
  }
  if (auto *call = dyn_cast<CFuncCallUser>(exp)) {
    if (call->useReturn() && !call->ParamOut.empty())
      return valOf(call->ParamOut[0].get());
    return bottom;
  }
  if (dyn_cast<CFuncCallLibrary>(exp))
    return bottom;
  if (auto *call = dyn_cast<CFuncCallSpecial>(exp)) {
    switch (int(call->Kind)) {
    case 43:
      return calcDecision(a, *call, recalc);
    case 44:
      return calcSetDecision(a, *call);
    case 45:
    case 46:
    case 47: {
      recalc = true;
      CLatticeValRange vr = readLattice<CLatticeValRange>(a.getLA(argument(*call, 0)));
      if (vr.isTop())
        return CLatticeVal();
      CValRange r = vr.isConst() ? vr.Const : SCC::fullValRange();
      double v = call->Kind == 45 ? r.Modulo : call->Kind == 46 ? r.Lower : r.Upper;
      return CLatticeVal(ELatticeStatus::Const, madeConst(make_constdbl(exp->Pos, v), I.Function));
    }
    case 48: {
      recalc = true;
      CLatticeVal v = valOf(argument(*call, 0));
      if (v.isTop())
        return CLatticeVal();
      CDataType b = CDataType().setClassName("logical");
      return CLatticeVal(ELatticeStatus::Const,
                         madeConst(make_const(exp->Pos, int64_t(v.isConst()), b), I.Function));
    }
    default:
      return std::nullopt;
    }
  }
  if (auto *sa = dyn_cast<CStructAccess>(exp))
    return valOf(sa->Exp.get());
  const uint32_t k = SCC::ruleClassesOf(exp);
  if (auto phi = ifRuleClass<CPhiExpression>(I.Node, k, SCC::RuleClass_Phi)) {
    if (phi->Use.empty())
      return CLatticeVal(
          ELatticeStatus::Const,
          madeUndef(phi->Pos,
                    isUnsetGlobal(*phi) ? CUndefValue::Type_Weak : CUndefValue::Type_Undef,
                    I.Function));
    CLatticeVal r;
    std::optional<CLatticeVal> absent;
    bool merged = false;
    bool pending = false;
    for (const CLatticeAccess &h : a.getPhiExpUse(phi)) {
      CLatticeVal v = readLattice<CLatticeVal>(h);
      if (v.isConst())
        if (auto *u = dyn_cast<CUndefValue>(v.Const.get())) {
          // Undefined on one path: the use is undefined; an absent field
          // yields to the other paths.
          if (u->Type == CUndefValue::Type_Undef)
            return v;
          if (!absent)
            absent = v;
          continue;
        }
      // A value still to come round the loop may wait on this phi itself.
      if (v.isTop() && arrivesOverLoopBack(*phi, h)) {
        pending = true;
        continue;
      }
      r.merge(v);
      merged = true;
    }
    // Absent on every path that runs (a missing input whose only other
    // path never runs): the absence itself, not a value still to come. A
    // field absent before a loop and only carried round it stays absent;
    // should the loop's path bring a value after all, that value replaces
    // the absence.
    const CUndefValue *was =
        I.LatticeVal.isConst() ? dyn_cast<CUndefValue>(I.LatticeVal.Const.get()) : nullptr;
    if (absent && (pending || (was && was->Type == CUndefValue::Type_Weak && hasLoopBack(*phi))))
      recalc = true;
    if (!merged && absent)
      return *absent;
    return r;
  }
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    if (readLattice<CLatticeSubElement>(a).isTop())
      return CLatticeVal();
    recalc = true;
    CLatticeAccess st = a.getLA(pi->Exp.get());
    CLatticeAccess h = st.getSubElement(EMayMust::Must, pi);
    if (h.EI)
      return readLattice<CLatticeVal>(h);
    if (st.getSubElement(EMayMust::May, pi).EI)
      return bottom;
    if (a.Entry->InputTop)
      return CLatticeVal();
    return CLatticeVal(ELatticeStatus::Const,
                       madeUndef(pi->Pos, CUndefValue::Type_Weak, I.Function));
  }
  if (auto pi = ifRuleClass<CPiLoopEnd>(I.Node, k, SCC::RuleClass_PiLoopEnd)) {
    return readPiLoopEnd<CLatticeVal>(a, pi);
  }
  if (dyn_cast<CPiRangePrevNext>(exp))
    return bottom;
  if (auto *pi = dyn_cast<CPiNoPropagation>(exp)) {
    if (pi->NoPropagation.NoConstPropagation)
      return bottom;
    return valOf(pi->Exp.get());
  }
  if (auto *pi = dyn_cast<CPiExpression>(exp))
    return valOf(pi->Exp.get());
  if (auto *fr = dyn_cast<CForReference>(exp)) {
    if (fr->Type != CForReference::Type_Iterator)
      return std::nullopt;
    auto loop = fr->ForStmt.lock();
    for (SCC::CExpInfoContainer *c = I.Container; c; c = c->Parent)
      if (c->LoopStmt && c->LoopStmt.get() == static_cast<CNode *>(loop.get()))
        return CLatticeVal(ELatticeStatus::Const,
                           madeConst(make_constsize(CPos(), c->Iteration), I.Function));
    return std::nullopt;
  }
  // A call through a handle has the value its expansions give its result,
  // as a user call has its output's: a bottom value beside a one-point
  // range would be raised to that point and dropped again for ever.
  if (auto *call = dyn_cast<CFuncCallHandle>(exp)) {
    ExpandFuncCallHandle(a, *call);
    if (call->useReturn() && !call->ParamOut.empty())
      return valOf(call->ParamOut[0].get());
    return bottom;
  }
  if (!(k & SCC::RuleClasses_Generic))
    return std::nullopt;
  return CalcLattice_Generic<CLatticeVal>(a);
}
