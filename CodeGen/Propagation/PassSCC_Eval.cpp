#include <climits>
#include <limits>
#include <optional>
#include <set>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/Propagation/PassSCC_DepAnalysis.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "qblib2/Misc/IndentFilter.h"

using namespace MatrixAST;
using SCC::ifRuleClass;
using SCC::noteRead;
using SCC::readLattice;

namespace {

constexpr unsigned long ReasonAll = ULONG_MAX;

// The changes of a record after which its value range only grows, where
// integers wrap around, and its size only grows.
constexpr int NarrowingChanges = 50;

// Where a growing value range's bounds go. A narrow integer holds no value
// past its type's limits, so its bounds stop there: an infinite bound would
// read as an overflow, and where integers wrap around (Scilab) as the whole
// type, so that the range would then shrink back one step per round.
// Elsewhere integers saturate, the infinite bound is clamped to the type's
// limit without a swing, and the bounds stay infinite.
std::pair<double, double> widenedBounds(const SCC::CLatticeDT &dt, bool wraps) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  if (!wraps || !dt.isConst() || dt.Const.Type != CDataType::DataType_Int || dt.Const.Bits > 31)
    return {-Inf, Inf};
  return {dt.Const.getMinMaxVal(false), dt.Const.getMinMaxVal(true)};
}

// Whether integers wrap around in the function that holds exp (Scilab).
bool wrapsIntegers(const CExpression &exp) {
  auto f = exp.findParent<CFunction>();
  return f && f->Language == Language_Scilab;
}

// A reference that reads its variable: Use, UseDef or Update.
bool isReadingRef(const CNode &n) {
  auto *ref = dyn_cast<const CVariableRef>(&n);
  return ref && ref->isUse();
}

// 0 for a scalar or void size, else the number of dimensions.
int ndimOf(const CSize &s) {
  if (s.Type == CSize::SizeType_Scalar || s.Type == CSize::SizeType_Void)
    return 0;
  // -1: not known (a size formula of unknown length).
  return int(s.getConstNDim(false));
}

// Some field of `held` is missing from `next`.
bool losesField(const SCC::SSubElementList &next, const SCC::SSubElementList &held) {
  for (const auto &f : *held.Data)
    if (!next.Data->count(f.first))
      return true;
  return false;
}

bool losesHandle(const SCC::SFuncHandleList &next, const SCC::SFuncHandleList &held) {
  for (const auto &h : *held.Handles)
    if (!next.Handles->count(h))
      return true;
  return false;
}

// The monotone rule of the struct and handle lattices: a known lattice
// that loses an entry, or a result higher than the stored one, gives up.
template <class L, class F> void acceptSet(L &r, const L &s, F loses) {
  if (r.isTop())
    return;
  if (r.isConst() && s.isConst()) {
    if (loses(r.Const, s.Const))
      r.set(SCC::ELatticeStatus::Bottom);
    return;
  }
  if (int(r.Status) < int(s.Status))
    r.set(SCC::ELatticeStatus::Bottom);
}

bool allTop(const SCC::CExpInfo &r) {
  return r.LatticeSize.isTop() && r.LatticeNDim.isTop() && r.LatticeDT.isTop() &&
         r.LatticeSubElement.isTop() && r.LatticeFuncHandle.isTop() && r.LatticeValRange.isTop() &&
         r.LatticeVal.isTop();
}

// An element-by-element binary operator whose every operand has a top
// record among its inputs. Its size, type and value rules read an operand
// first (the value rule only where the operation can be evaluated; else it
// gives up at once, with bottom), its range, field and handle rules its own
// type, and each gives up with top on a top one. An operand without a
// record would be read as a literal.
bool operandsTop(COperator &op, const SCC::CExpInfo &I) {
  // Asked of every operator computed: the class test is answered once per
  // operation class.
  auto *binary = cast_cached<const MatrixOperators::COpComponentBinaryBase>(
      static_cast<const MatrixOperators::IOp *>(op.Op.get()));
  if (!binary || op.Child.empty() || !I.Container)
    return false;
  if (op.getDT().isComplex() || !binary->ScalarOp->canEval())
    return false;
  if (auto *params = op.OpParam.box())
    if (!params->empty())
      return false;
  for (auto &c : op.Child) {
    SCC::CExpInfo *r = c ? I.Container->findExpInfo(c.get()) : nullptr;
    if (!r || !I.Dep.count(r) || !allTop(*r))
      return false;
  }
  return true;
}

} // namespace

// Records are computed in id order, and a parent comes before its operands:
// an assignment is first computed before its right side, a definition
// before its assignment, a use before its definition, an operator before
// its operands. Each lattice rule of these reads that one node first (or
// an operand, see operandsTop), and a top one gives up with top; with
// nothing of the node's own to give a value (a format, a declared type, a
// pragma), the computation leaves every lattice top and changes nothing.
bool CPassSCC::staysTop(const CExpInfo &I) {
  if (I.InFormat || I.Dep.empty() || I.hasHigherIds() || !allTop(I))
    return false;
  auto *exp = static_cast<CExpression *>(I.Node.get());
  // The shape first: most records computed are of other nodes.
  if (auto *assign = dyn_cast<CAssignExpression>(exp)) {
    if (!assign->Right)
      return false;
  } else if (auto *ref = dyn_cast<CVariableRef>(exp)) {
    if (ref->getElement() != CVariableRef::Element_Data || ref->getParent<CStructAccess>())
      return false;
    auto var = ref->getVar();
    if (!var)
      return false;
    if (ref->getUseDef() == UseDef_Use) {
      const auto declared = var->getDT().Type;
      if (!ref->getSSADef() ||
          (declared != CDataType::DataType_Unknown && declared != CDataType::DataType_Invalid))
        return false;
    } else if (ref->getUseDef() == UseDef_Def) {
      if (!dyn_cast<CAssignExpression>(ref->getParentNode().get()) ||
          var->NoPropagation.NoConstPropagation)
        return false;
    } else {
      return false;
    }
  } else if (auto *op = dyn_cast<COperator>(exp)) {
    if (!operandsTop(*op, I))
      return false;
  } else {
    return false;
  }
  if (!exp->Format || !exp->Format->SizePragma.expired() ||
      exp->getSize().Type != CSize::SizeType_Unknown ||
      exp->getDT().Type > CDataType::DataType_Invalid || exp->getVR().isFilled())
    return false;
  for (const auto &[dep, kind] : I.Dep) {
    auto *d = SCC::record_cast<CExpInfo>(dep);
    if (!d || !allTop(*d))
      return false;
  }
  return true;
}

void CPassSCC::CalcExp(CExpInfo &I) {
  const int dbg = getDebugLevel();
  // Only where no trace, break hook or held-back diagnostic asks for the
  // rules to run.
  if (dbg <= 2 && BreakLatticeType >= SCC::LatticeTypeCount && !m_RaiseRuleErrors && staysTop(I))
    return;
  std::optional<COutputFilter_AutoIndent::CAutoIndent> indent;
  if (dbg > 2) {
    DebugStream << "#" << getStep() << " CalcExp " << I.formatNodeId() << " " << I.Node->Pos << ": "
                << I.formatExpPath() << "\n";
    indent.emplace();
    indent->indent(DebugStream, 1);
    if (!I.higherIds().empty()) {
      DebugStream << "NewHigherIds:";
      for (int id : I.higherIds())
        DebugStream << " " << id;
      DebugStream << "\n";
    }
  }

  // Delivered higher ids recompute everything, bottom lattices included.
  const bool recalc = I.hasHigherIds();
  // The lattices still to compute, one bit each, the lowest first. The
  // statuses in the order of ELatticeType, read by member: a switch per
  // lattice costs more than the test.
  unsigned todo = (1u << SCC::LatticeTypeCount) - 1;
  if (!recalc) {
    const ELatticeStatus status[SCC::LatticeTypeCount] = {
        I.LatticeSize.Status,       I.LatticeNDim.Status,       I.LatticeDT.Status,
        I.LatticeSubElement.Status, I.LatticeFuncHandle.Status, I.LatticeValRange.Status,
        I.LatticeVal.Status};
    todo = 0;
    for (int t = 0; t < SCC::LatticeTypeCount; ++t)
      if (status[t] != ELatticeStatus::Bottom)
        todo |= 1u << t;
  }
  // A handle call grows with its callee's set, whatever its lattices hold
  // by now (its value is bottom from the first computation on).
  if (auto *call = dyn_cast<CFuncCallHandle>(I.Node.get())) {
    CLatticeAccess::SEntry entry;
    entry.OrgEI = &I;
    CLatticeAccess access(&I, &entry);
    ExpandFuncCallHandle(access, *call);
  }
  // readBy[s]: the lattices whose computation read lattice s of this node,
  // one bit each, over all their computations so far.
  unsigned readBy[SCC::LatticeTypeCount] = {};
  bool changed[SCC::LatticeTypeCount] = {};
  bool someRaised = false, newReason = false;

  // The old lattice's text for the debug output only; both made once for
  // all lattices of the computation.
  std::string old;
  std::vector<unsigned long> reasons;
  CLatticeAccess::SInputCache inputs;
  while (todo) {
    const int t = __builtin_ctz(todo);
    todo &= ~(1u << t);
    const ELatticeType type = ELatticeType(t);
    if (dbg > 0)
      old = I.formatLattice(type);
    bool raised = false;
    reasons.clear();
    uint8_t selfReads = 0;
    const bool latticeChanged = CalcLattice(I, type, selfReads, recalc, raised, reasons, &inputs);
    for (unsigned m = selfReads; m; m &= m - 1)
      readBy[__builtin_ctz(m)] |= 1u << t;
    if (!latticeChanged)
      continue;
    if (dbg > 0)
      OnLatticeChange(dbg, I, type, old, raised, false);
    changed[t] = true;
    someRaised |= raised;
    for (unsigned long r : reasons)
      newReason |= I.addHigherIdReason(type, r);
    // A lower lattice that read this one on the same node is stale.
    todo |= readBy[t] & ((1u << t) - 1);
  }

  if (I.LatticeVal.isConst() && !dyn_cast<CUndefValue>(I.LatticeVal.Const.get())) {
    // A constant settles shape, type and range.
    const CFormat &F = *I.LatticeVal.Const->Format;
    if (!I.LatticeSize.isConst() && I.LatticeSize.setChange(ELatticeStatus::Const, F.Size))
      changed[int(ELatticeType::Size)] = true;
    if (!I.LatticeNDim.isConst() && ndimOf(F.Size) >= 0 &&
        I.LatticeNDim.setChange(ELatticeStatus::Const, ndimOf(F.Size)))
      changed[int(ELatticeType::NDim)] = true;
    if (!I.LatticeDT.isConst() && I.LatticeDT.setChange(ELatticeStatus::Const, F.DataType))
      changed[int(ELatticeType::DT)] = true;
    if (I.LatticeValRange.isBottom()) {
      newReason |= I.addHigherIdReason(ELatticeType::VR, ReasonAll);
      someRaised = true;
    }
    const std::string oldVR = dbg > 0 ? I.formatLattice(ELatticeType::VR) : std::string();
    if (I.LatticeValRange.setChange(ELatticeStatus::Const, F.ValRange)) {
      changed[int(ELatticeType::VR)] = true;
      OnLatticeChange(dbg, I, ELatticeType::VR, oldVR, false, false);
    }
  } else if (I.LatticeValRange.isConst() && I.LatticeSize.isConst() && I.LatticeDT.isConst() &&
             I.LatticeValRange.Const.Lower == I.LatticeValRange.Const.Upper &&
             (I.LatticeSize.Const.hasConst() || I.LatticeSize.Const.isScalar()) &&
             !I.LatticeDT.Const.Complex) {
    // A single-point range is a constant; a scalar's is the bare constant,
    // a matrix's the constant filling its shape.
    auto c = make_const(I.Node->Pos, I.LatticeValRange.Const.Lower, I.LatticeDT.Const);
    auto m = I.LatticeSize.Const.isScalar() ? c : make_matrix(c);
    m->Format->Size = clone(I.LatticeSize.Const);
    m->Format->DataType = I.LatticeDT.Const;
    m->Format->ValRange = I.LatticeValRange.Const;
    m->Format->ValRange.Computed = true;
    const bool wasBottom = I.LatticeVal.isBottom();
    if (wasBottom) {
      newReason |= I.addHigherIdReason(ELatticeType::Val, ReasonAll);
      someRaised = true;
    }
    const std::string oldVal = dbg > 0 ? I.formatLattice(ELatticeType::Val) : std::string();
    if (I.LatticeVal.setChange(ELatticeStatus::Const, m)) {
      changed[int(ELatticeType::Val)] = true;
      OnLatticeChange(dbg, I, ELatticeType::Val, oldVal, wasBottom, false);
    }
  }

  // Every lattice counts, the handle set too: a call through a handle is
  // expanded only when its callee's set wakes it.
  bool any = false;
  for (bool c : changed)
    any |= c;
  if (any) {
    if (!someRaised) {
      I.ActivateDepNodes(nullptr);
    } else {
      std::set<int> ids = I.higherIds();
      if (newReason) {
        const int id = NextHigherId++;
        ids.insert(id);
        if (dbg > 2)
          DebugStream << "New higher id: " << id << "\n";
        if (dbg >= 1)
          I.protocol() += "New higher id: " + std::to_string(id) + "\n";
      }
      I.ActivateDepNodes(&ids);
    }
    for (int t = 0; t < SCC::LatticeTypeCount; ++t)
      if (changed[t])
        I.LastChange[t] = getStep();
    if (I.hasHigherIds()) {
      if (dbg >= 1) {
        std::string line = "Used higher ids:";
        for (int id : I.higherIds())
          line += " " + std::to_string(id);
        line += "\n";
        if (dbg > 2)
          DebugStream << line;
        I.protocol() += line;
      }
      I.rare().HigherIds.clear();
    }
  }

  if (I.LatticeVal.isBottom() && I.Container && I.Container->LoopStmt)
    PreExecution_BottomVal(I);
}

bool CPassSCC::CalcLattice(CExpInfo &I, ELatticeType type, uint8_t &selfReads, bool recalc,
                           bool &raised, std::vector<unsigned long> &reasons,
                           CLatticeAccess::SInputCache *inputs) {
  const ELatticeStatus oldStatus = I.getLatticeStatus(type);
  CLatticeAccess::SEntry entry;
  entry.OrgEI = &I;
  entry.Inputs = inputs;
  CLatticeAccess access(&I, &entry);
  if (oldStatus == ELatticeStatus::BottomRecalc)
    recalc = true;
  // Not a reference: the count lies in the node's memory, and this runs
  // once per lattice of every calculation.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());

  bool changed = false;
  switch (type) {
  case ELatticeType::Size: {
    std::vector<CSizeInterval> limits;
    CLatticeSize r = CalcLattice_Size(access, recalc, limits);
    QTV_ASSERT_NODE(!r.isConst() || r.Const.isValid(), exp);
    CLatticeSize &s = I.LatticeSize;
    if (!recalc || r.isTop()) {
      std::vector<uint64_t> widened;
      r.makeLower(s, limits, widened);
      reasons.insert(reasons.end(), widened.begin(), widened.end());
    }
    if (r.isConst() && s.isConst() && I.ChangeCount >= NarrowingChanges && r.isLowerEqual(s)) {
      // A loop's size may narrow back to the one it had on entry, when the
      // join leaves out an operand widened to any extent; that operand
      // then comes round the loop again, and the two would swing for ever.
      // After this many changes the size stays.
      r = s;
    }
    raised = !r.isLowerEqual(s);
    changed = s.setChange(std::move(r));
    break;
  }
  case ELatticeType::NDim:
    changed = I.LatticeNDim.setChange(CalcLattice_NDim(access));
    break;
  case ELatticeType::DT:
    changed = I.LatticeDT.setChange(CalcLattice_DataType(access));
    // Only a whole statement may be void: a call without results used as a
    // value asks for an output the function does not have.
    if (I.LatticeDT.isConst() && I.LatticeDT.Const.isVoid() && exp->getParent<CExpression>())
      QTVError::Error.Raise(exp->Pos, ErrorInfo_InvalidParamOutCount);
    break;
  case ELatticeType::SE: {
    CLatticeSubElement r = CalcLattice_SubElement(access);
    acceptSet(r, I.LatticeSubElement, losesField);
    changed = I.LatticeSubElement.setChange(std::move(r));
    break;
  }
  case ELatticeType::FH: {
    CLatticeFuncHandle r = CalcLattice_FuncHandle(access);
    acceptSet(r, I.LatticeFuncHandle, losesHandle);
    changed = I.LatticeFuncHandle.setChange(std::move(r));
    break;
  }
  case ELatticeType::VR: {
    CLatticeValRange r = CalcLattice_ValRange(access, recalc);
    CLatticeValRange &s = I.LatticeValRange;
    const bool within = r.isLowerEqual(s);
    if (!recalc && !within) {
      if (r.isConst() && s.isConst()) {
        // The new range holds the old one: a bound that moved inwards keeps
        // its old place, or a range that grows on one side while it shrinks
        // on the other (s = -s * 2) would swing for ever.
        CValRange &v = r.Const;
        const auto [lowest, highest] = widenedBounds(I.LatticeDT, wrapsIntegers(*exp));
        if (v.Lower < s.Const.Lower) {
          v.Lower = std::min(v.Lower, lowest);
          reasons.push_back(1);
        } else if (v.Lower > s.Const.Lower) {
          v.Lower = s.Const.Lower;
        }
        if (v.Upper > s.Const.Upper) {
          v.Upper = std::max(v.Upper, highest);
          reasons.push_back(2);
        } else if (v.Upper < s.Const.Upper) {
          v.Upper = s.Const.Upper;
        }
        if (v.Modulo < s.Const.Modulo) {
          v.Modulo = std::numeric_limits<double>::quiet_NaN();
          reasons.push_back(3);
        }
      } else {
        r.set(ELatticeStatus::Bottom, SCC::fullValRange());
      }
      raised = !r.isLowerEqual(s);
    } else if (!recalc && r.isConst() && s.isConst() && I.ChangeCount >= NarrowingChanges &&
               wrapsIntegers(*exp)) {
      // A range that still shrinks after this many changes keeps its place:
      // a bound coming back from a wrap-around climbs one value per round
      // of the loop around it, as many rounds as its type has values.
      r = s;
    } else if (recalc && r.isTop() && !within) {
      r.set(ELatticeStatus::Bottom, SCC::fullValRange());
      raised = !r.isLowerEqual(s);
    } else if (recalc && !r.isTop()) {
      raised = !within;
    }
    changed = s.setChange(std::move(r));
    break;
  }
  case ELatticeType::Val: {
    CLatticeVal r = CalcLattice_Val(access, recalc);
    CLatticeVal &s = I.LatticeVal;
    if (r.isConst()) {
      auto *undef = dyn_cast<CUndefValue>(r.Const.get());
      if (undef && undef->Type == CUndefValue::Type_MissingParam) {
        auto *ref = dyn_cast<CVariableRef>(exp);
        if (ref && ref->isUse() && !ref->getPhiStatement() && !ref->getPiStatement()) {
          // "nargin < 2 || isempty(w)": the right operand may never run;
          // whether it does is known once the propagation ends.
          if (!SCC::inShortCircuitRight(*exp))
            QTVError::Error.Raise(r.Const->Pos, ErrorInfo_NotEnoughInParam);
          else
            m_MissingParamUses.emplace_back(I.Node, r.Const->Pos);
        }
      }
    }
    const bool differs =
        (r.isConst() && s.isConst() && !s.isConstEqual(r.Const)) || int(r.Status) < int(s.Status);
    if (!recalc) {
      if (differs)
        r.set(ELatticeStatus::Bottom);
    } else if (!r.isTop()) {
      raised = differs;
    } else if (!s.isTop()) {
      r.set(ELatticeStatus::Bottom);
    }
    changed = s.setChange(std::move(r));
    break;
  }
  }

  if (changed && oldStatus == ELatticeStatus::Top && isReadingRef(*exp) &&
      static_cast<CVariableRef &>(*exp).getPhiStatement()) {
    reasons.push_back(ReasonAll);
    raised = true;
  } else if (oldStatus == ELatticeStatus::BottomRecalc && raised) {
    reasons.push_back(ReasonAll);
  }
  selfReads = entry.SelfRead;
  return changed;
}

template <class L> std::optional<L> CPassSCC::CalcLattice_Generic(CLatticeAccess &access) {
  CExpInfo &I = *access.EI;
  CNode *n = I.Node.get();
  const uint32_t k = SCC::ruleClassesOf(n);
  if (k & SCC::RuleClass_Parameter) {
    auto *p = static_cast<CParameterExpression *>(n);
    if (CParameterExpression *before = SCC::conditionalGlobalBefore(*p)) {
      // Kept where a left operand decides that the call does not run, the
      // callee's where every one decides that it runs, else both joined.
      bool runs = true;
      const CDataType unknown;
      for (COperator *op : SCC::shortCircuitsAbove(*p)) {
        std::shared_ptr<CConstantReal> value = get_constant(op->Child[0].ptr());
        if (!value) {
          CLatticeAccess h = access.getLA(op->Child[0].get());
          CLatticeVal v = h.EI ? readLattice<CLatticeVal>(h) : CLatticeVal(ELatticeStatus::Bottom);
          if (v.isTop())
            return L();
          if (v.isConst())
            value = get_constant(v.Const);
        }
        if (!value) {
          runs = false;
          continue;
        }
        if (MatrixOperators::isop_binary_shortcircuit(op)->isZeroElement(0, value, unknown,
                                                                         unknown))
          return readLattice<L>(access.getLA(before));
      }
      L r;
      if (!runs)
        r = readLattice<L>(access.getLA(before));
      for (const auto &d : I.Dep)
        if (d.second == SCC::EDepType::Func)
          if (auto *src = SCC::record_cast<CExpInfo>(d.first))
            r.merge(readLattice<L>(access.getLA(src)));
      return r;
    }
    // The direction first: the search climbs to the root for a parameter
    // outside a handle call, and most are inputs.
    if (p->IO != InOut_Out || !p->findParent<CFuncCallHandle>())
      return std::nullopt;
    // An output of a call through a handle joins the outputs it is linked to.
    L r;
    for (const auto &d : I.Dep) {
      if (d.second != SCC::EDepType::Func)
        continue;
      auto *src = SCC::record_cast<CExpInfo>(d.first);
      if (!src)
        continue;
      r.merge(readLattice<L>(access.getLA(src)));
    }
    return r;
  }
  if (k & SCC::RuleClass_ArrayAccess) {
    auto *aa = static_cast<CArrayAccess *>(n);
    CLatticeAccess h = access.getLA(aa->Exp.get());
    noteRead(h, ELatticeType::DT);
    if (h.EI && h.EI->LatticeDT.isConst() && h.EI->LatticeDT.Const.isFunctionHandle()) {
      auto e = std::static_pointer_cast<CExpression>(I.Node);
      createFuncCallHandle(access, e, std::static_pointer_cast<CArrayAccess>(I.Node));
      // The replaced access is processed no further.
      if (I.Status == SCC::ENodeStatus::Deleted)
        throw exception_lattice_deleted();
    }
    return std::nullopt;
  }
  if (k & SCC::RuleClass_MultiResult)
    return L();
  return std::nullopt;
}

template std::optional<CPassSCC::CLatticeVal>
CPassSCC::CalcLattice_Generic<CPassSCC::CLatticeVal>(CLatticeAccess &);
template std::optional<CPassSCC::CLatticeSize>
CPassSCC::CalcLattice_Generic<CPassSCC::CLatticeSize>(CLatticeAccess &);
template std::optional<CPassSCC::CLatticeNDim>
CPassSCC::CalcLattice_Generic<CPassSCC::CLatticeNDim>(CLatticeAccess &);
template std::optional<CPassSCC::CLatticeValRange>
CPassSCC::CalcLattice_Generic<CPassSCC::CLatticeValRange>(CLatticeAccess &);
template std::optional<CPassSCC::CLatticeDT>
CPassSCC::CalcLattice_Generic<CPassSCC::CLatticeDT>(CLatticeAccess &);

namespace {

// The structure access whose struct side holds `e`: the one that writes a
// field of e's value.
std::shared_ptr<CStructAccess> structAccessWriting(CNode *e) {
  CNode *child = e;
  for (auto p = e->getParentNode(); p; p = p->getParentNode()) {
    if (auto sa = dyn_pointer_cast<CStructAccess>(p))
      if (sa->StructVar.get() == child)
        return sa;
    child = p.get();
  }
  return nullptr;
}

} // namespace

CPassSCC::CLatticeSubElement CPassSCC::CalcLattice_SubElement(CLatticeAccess &a) {
  CheckBreakpoint(ELatticeType::SE);
  const CLatticeSubElement none(ELatticeStatus::Const, SSubElementList());
  CExpInfo &I = *a.EI;
  auto readOf = [&](CExpression *e) { return readLattice<CLatticeSubElement>(a.getLA(e)); };

  if (auto *ref = dyn_cast<CVariableRef>(I.Node.get())) {
    switch (ref->getUseDef()) {
    case UseDef_Update: {
      auto sa = structAccessWriting(ref);
      if (!sa || !ref->getSSADef())
        return none;
      CLatticeSubElement r = readOf(ref->getSSADef().get());
      if (!r.isConst())
        return r;
      auto field = getLValueStructVref(sa->Exp.get());
      auto *fi = field ? I.Container->getExpInfo(field.get()) : nullptr;
      if (!fi)
        return r;
      SSubElement entry;
      entry.ExpInfo = std::static_pointer_cast<CExpInfo>(fi->shared_from_this());
      entry.fill(*I.Container, *sa);
      r.Const.setSubElement(sa->FieldName, entry);
      return r;
    }
    case UseDef_Def: {
      auto owner = ref->getParentNode();
      auto *parent = dyn_cast<CExpression>(owner.get());
      return parent ? readOf(parent) : none;
    }
    case UseDef_Use:
      if (ref->getSSADef())
        return readOf(ref->getSSADef().get());
      return CLatticeSubElement();
    case UseDef_Pseudo:
    case UseDef_UseDef:
      return none;
    default:
      return CLatticeSubElement();
    }
  }

  if (auto *lit = dyn_cast<CStructData>(I.Node.get())) {
    CLatticeSubElement r = none;
    for (auto &field : lit->Data) {
      auto *fi = field.second ? I.Container->getExpInfo(field.second.get()) : nullptr;
      if (fi)
        r.Const.setSubElementNoAccess(field.first,
                                      std::static_pointer_cast<CExpInfo>(fi->shared_from_this()));
    }
    return r;
  }

  const uint32_t k = SCC::ruleClassesOf(I.Node.get());
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    CLatticeAccess st = a.getLA(pi->Exp.get());
    CLatticeAccess found = st.getSubElement(EMayMust::May, pi);
    if (found.EI)
      return readLattice<CLatticeSubElement>(found);
    CLatticeAccess phi = st.getSubElementNoPhi(EMayMust::May, SSubElementList::PhiName,
                                               CArrayAccessBase::Type_SubscriptAccess, {});
    if (!phi.EI)
      return a.Entry->InputTop ? CLatticeSubElement() : none;
    // The structure comes from a phi: the element gets a phi of its own.
    auto def = SubElement_InsertPhi(*phi.EI, pi.get());
    auto *di = I.Container->getExpInfo(def.get());
    if (!di)
      return CLatticeSubElement();
    I.insertDep(di, SCC::EDepType::Var);
    return readLattice<CLatticeSubElement>(a.getLA(di));
  }

  if (k & SCC::RuleClass_Phi) {
    auto *phi = static_cast<CPhiExpression *>(I.Node.get());
    CLatticeSubElement r = I.LatticeSubElement.isConst() ? I.LatticeSubElement : none;
    if (!phi->Use.empty())
      r.Const.setSubElementNoAccess(SSubElementList::PhiName,
                                    std::static_pointer_cast<CExpInfo>(I.shared_from_this()));
    return r;
  }

  CLatticeDT dt = readLattice<CLatticeDT>(a);
  if (!dt.isConst())
    return CLatticeSubElement(dt.Status, SSubElementList());
  // A structure joined from several (a loop's, whose type has no id of its
  // own) still has fields: they come from an input of the same type, as
  // those of any other structure do.
  CLatticeSubElement r = none;
  if (!dt.Const.isStruct())
    return r;
  if (auto *aa = dyn_cast<CArrayAccess>(I.Node.get()))
    if (auto element = elementOfStructArray(a, *aa))
      return *element;
  for (const auto &d : I.Dep) {
    auto *src = SCC::record_cast<CExpInfo>(d.first);
    if (!src || !dyn_cast<CExpression>(src->Node.get()))
      continue;
    CLatticeAccess h = a.getLA(src);
    CLatticeDT sdt = readLattice<CLatticeDT>(h);
    if (sdt.isConst() && sdt.Const == dt.Const)
      r = readLattice<CLatticeSubElement>(h);
  }
  return r;
}

std::optional<CPassSCC::CLatticeSubElement> CPassSCC::elementOfStructArray(CLatticeAccess &a,
                                                                           const CArrayAccess &aa) {
  // The array and the indices, read through the element's dependencies.
  CExpInfo *whole = nullptr;
  std::vector<CExpInfo *> index(aa.Access.size(), nullptr);
  for (const auto &d : a.EI->Dep) {
    auto *src = SCC::record_cast<CExpInfo>(d.first);
    if (!src)
      continue;
    if (src->Node.get() == aa.Exp.get())
      whole = src;
    for (size_t i = 0; i < aa.Access.size(); ++i)
      if (src->Node.get() == aa.Access[i].get())
        index[i] = src;
  }
  if (!whole)
    return std::nullopt;
  CLatticeSubElement from = readLattice<CLatticeSubElement>(a.getLA(whole));
  if (!from.isConst())
    return from;
  std::vector<double> at;
  for (CExpInfo *i : index) {
    double v = std::numeric_limits<double>::infinity();
    if (i) {
      CLatticeVal val = readLattice<CLatticeVal>(a.getLA(i));
      if (val.isConst())
        if (auto c = get_constant(val.Const))
          v = c->getDouble();
    }
    at.push_back(v);
  }
  // Which record holds a field of this element: s.f written while s was
  // one structure is its first element's. The element's own fields take no
  // index; one that may be another element's answers no access for sure,
  // and so does a field recorded for other elements only (every element
  // has every field: its value is known at run time alone). A structure
  // joined by a phi is one more such entry: its fields are its first
  // element's.
  auto match = [&](const SSubElement &e) {
    if (!e.Index.empty())
      return e.matchAccess(aa.Type, at);
    int m = 0;
    for (double v : at) {
      if (std::fabs(v) > std::numeric_limits<double>::max())
        m = 2;
      else if (v != 1.0)
        return 1;
    }
    return m;
  };
  CLatticeSubElement r(ELatticeStatus::Const, SSubElementList());
  for (const auto &field : *from.Const.Data) {
    if (field.second.empty())
      continue;
    const SSubElement *taken = &field.second.front();
    int m = 1;
    for (const SSubElement &e : field.second) {
      m = match(e);
      if (m != 1) {
        taken = &e;
        break;
      }
    }
    SSubElement entry;
    entry.ExpInfo = taken->ExpInfo;
    if (m != 0)
      entry.Index = {std::numeric_limits<double>::infinity()};
    r.Const.Data.edit()[field.first].push_back(entry);
  }
  return r;
}

std::shared_ptr<CVariableRef> CPassSCC::SubElement_InsertPhi(CExpInfo &I,
                                                             plain_ptr<CPiSubElement> pi) {
  auto P = std::static_pointer_cast<CPhiExpression>(I.Node);
  const std::string n = pi->getElement();
  QTV_ASSERT_NODE(!I.LatticeSubElement.Const.Data->count(n) && "element has no phi yet", P);
  auto structVar = P->Def ? P->Def->getVar() : nullptr;
  QTV_ASSERT_NODE(structVar && "phi of a structure variable", P);
  auto V = structVar->getSubElementCreate(n, P->Pos);
  auto access = pi->Access.lock();
  QTV_ASSERT_NODE(access && "element access of the pi node", pi.get());

  auto newDef = make_node<CVariableRef>(P->Pos, V, UseDef_Def, CVariableRef::Element_Data);
  auto phiStmt = make_node<CPhiStatement>(P->Pos, newDef);
  newDef->Statement = std::static_pointer_cast<CStatement>(phiStmt);
  CNodeInserter inserter(I.Container, I.Function);
  for (size_t i = 0; i < P->Use.size(); ++i) {
    CVariableRef *D = P->Use[i]->getSSADef().get();
    if (!D)
      continue;
    auto useD = make_node<CVariableRef>(P->Pos, D->getVar(), UseDef_Use);
    auto defV = make_node<CVariableRef>(P->Pos, V, UseDef_Def);
    auto sub = make_node<CPiSubElement>(P->Pos, useD, access);
    auto assign = make_node<CAssignExpression>(P->Pos, defV, sub);
    auto stmt = make_node<CPiStatement>(P->Pos, assign);
    auto useV = make_node<CVariableRef>(P->Pos, V, UseDef_Use);
    phiStmt->Exp->Use.push_back(useV);
    phiStmt->Exp->UseEdge.push_back(i < P->UseEdge.size() ? P->UseEdge[i]
                                                          : node_weak_ptr<CCtrlFlowEdge>());
    useV->Statement = std::static_pointer_cast<CStatement>(phiStmt);
    useD->setSSADef(D);
    useV->setSSADef(defV.get());
    auto at = D->Statement.lock();
    if (!at)
      at = D->findParent<CStatement>();
    QTV_ASSERT_NODE(at && "definition inside a statement", D);
    at->insertAfter(stmt);
    inserter.InsertNodes(stmt, false, stmt->findParent<CBasicBlock>().get());
  }
  auto pStmt = P->Statement.lock();
  if (!pStmt)
    pStmt = P->findParent<CStatement>();
  QTV_ASSERT_NODE(pStmt && "phi inside its statement", P);
  pStmt->insertAfter(phiStmt);
  inserter.InsertNodes(phiStmt, false, phiStmt->findParent<CBasicBlock>().get());
  inserter.Finish();

  auto *di = I.Container->getExpInfo(newDef.get());
  QTV_ASSERT_NODE(di && "element phi has a record", newDef);
  I.LatticeSubElement.Const.setSubElementNoAccess(
      n, std::static_pointer_cast<CExpInfo>(di->shared_from_this()));
  I.ActivateDepNodes(nullptr);
  return newDef;
}

CPassSCC::CLatticeFuncHandle CPassSCC::CalcLattice_FuncHandle(CLatticeAccess &a) {
  CheckBreakpoint(ELatticeType::FH);
  const CLatticeFuncHandle none(ELatticeStatus::Const, SFuncHandleList());
  CLatticeDT dt = readLattice<CLatticeDT>(a);
  if (!dt.isConst())
    return CLatticeFuncHandle(dt.Status, SFuncHandleList());
  if (!dt.Const.isFunctionHandle())
    return none;

  CExpInfo &I = *a.EI;
  auto handlesOf = [&](CExpression *e) { return readLattice<CLatticeFuncHandle>(a.getLA(e)); };
  if (auto *ref = dynamic_cast<CVariableRef *>(I.Node.get())) {
    if (ref->getUseDef() == UseDef_Def) {
      auto owner = ref->getParentNode();
      auto *parent = dyn_cast<CExpression>(owner.get());
      return parent ? handlesOf(parent) : none;
    }
    if (ref->getUseDef() == UseDef_Use && ref->getSSADef())
      return handlesOf(ref->getSSADef().get());
  }
  if (auto h = std::dynamic_pointer_cast<CFunctionHandle>(I.Node)) {
    SFuncHandleList set;
    set.Handles.edit().insert(h);
    return CLatticeFuncHandle(ELatticeStatus::Const, set);
  }
  if (auto phi = std::dynamic_pointer_cast<CPhiExpression>(I.Node)) {
    if (phi->Use.empty())
      return none;
    CLatticeFuncHandle r;
    for (const CLatticeAccess &u : a.getPhiExpUse(phi))
      r.merge(readLattice<CLatticeFuncHandle>(u));
    return r;
  }
  // Parameters, calls and the like: the handles of the first node they
  // depend on that has the same handle type.
  if (dt.Const.Bits >= 0)
    for (const auto &d : I.Dep) {
      auto *src = SCC::record_cast<CExpInfo>(d.first);
      if (!src || !dyn_cast<CExpression>(src->Node.get()))
        continue;
      CLatticeAccess s = a.getLA(src);
      CLatticeDT sdt = readLattice<CLatticeDT>(s);
      if (sdt.isConst() && sdt.Const == dt.Const)
        return readLattice<CLatticeFuncHandle>(s);
    }
  return none;
}
