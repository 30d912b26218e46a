#include <optional>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using SCC::fullValRange;
using SCC::giveUpStatus;
using SCC::ifRuleClass;
using SCC::isUnsetGlobal;
using SCC::joinPhiUses;
using SCC::readLattice;
using SCC::readPiLoopEnd;

namespace {

// The undefined type of a phi without operands (bits 0) or of a field that
// is surely absent (bits 1).
CDataType undefType(int32_t bits) {
  return CDataType().set(CDataType::DataType_Undef, bits, false, false, -1);
}

bool isQueryKind(const CFuncCallSpecial &c, int lo, int hi) {
  return int(c.Kind) >= lo && int(c.Kind) <= hi;
}

// Some value rules read the type and shape of their own node from its
// format, which the propagation fills only at the end: for the time of one
// rule the format shows the node's settled lattices. Read through the
// access, so that a later change of them recomputes the rule's lattice.
class CShowOwnFormat {
public:
  CShowOwnFormat(const SCC::CLatticeAccess &a, CExpression &e) : Exp(e) {
    CFormat &f = *e.Format;
    if (f.DataType.Type <= CDataType::DataType_Invalid) {
      const SCC::CLatticeDT *dt = SCC::readLatticeRef<SCC::CLatticeDT>(a);
      if (dt && dt->isConst()) {
        OldDT = f.DataType;
        f.DataType = dt->Const;
      }
    }
    if (f.Size.Type == CSize::SizeType_Unknown) {
      // Read in place: sizes hold vectors, and this runs for most rules.
      const SCC::CLatticeSize *size = SCC::readLatticeRef<SCC::CLatticeSize>(a);
      if (size && size->isConst()) {
        const CSize &c = size->Const;
        if (!c.Exp && !f.Size.Exp) {
          // Neither holds an extent expression, nearly always: the other
          // fields are shown and put back one by one, and the expression
          // slot, whose every assignment tells the format's holder, stays.
          ShownFields = true;
          OldType = f.Size.Type;
          OldNDim = f.Size.NDim;
          OldDim = f.Size.Dim;
          OldIntervals = std::move(f.Size.Intervals);
          f.Size.Type = c.Type;
          f.Size.NDim = c.NDim;
          f.Size.Dim = c.Dim;
          f.Size.Intervals = c.Intervals;
        } else {
          OldSize = f.Size;
          if (c.Exp)
            f.Size = clone(c);
          else
            f.Size = c;
        }
      }
    }
  }
  ~CShowOwnFormat() {
    if (OldDT)
      Exp.Format->DataType = *OldDT;
    if (ShownFields) {
      CSize &s = Exp.Format->Size;
      s.Type = OldType;
      s.NDim = OldNDim;
      s.Dim = OldDim;
      s.Intervals = std::move(OldIntervals);
    }
    if (OldSize)
      Exp.Format->Size = std::move(*OldSize);
  }
  CShowOwnFormat(const CShowOwnFormat &) = delete;
  CShowOwnFormat &operator=(const CShowOwnFormat &) = delete;

private:
  CExpression &Exp;
  std::optional<CDataType> OldDT;
  std::optional<CSize> OldSize;
  bool ShownFields = false;
  CSize::EType OldType = CSize::SizeType_Unknown;
  dim_t OldNDim = -1;
  CSizeConstSlot OldDim;
  CSizeIntervalSlot OldIntervals;
};

// The result of "&&" or "||" whose left operand decides alone: the right
// one never runs (Octave does not even look at an undefined name there), so
// none of its lattices is read. Null while the left operand does not decide.
std::shared_ptr<CConstantReal> decidedShortCircuit(const SCC::CLatticeAccess &a,
                                                   const CExpression &exp) {
  // The shape first: three lattices of every node ask, and most nodes are
  // no binary operator.
  auto *binary = dyn_cast<COperator>(&exp);
  if (!binary || binary->Child.size() != 2 || !binary->Child[0])
    return nullptr;
  auto *scalar = MatrixOperators::isop_binary_shortcircuit(&exp);
  if (!scalar)
    return nullptr;
  const COperator &op = *binary;
  CExpression *left = op.Child[0].get();
  CDataType lt = left->getDT();
  std::shared_ptr<CConstantReal> value = get_constant(op.Child[0].ptr());
  if (!value) {
    SCC::CLatticeAccess h = a.getLA(left);
    if (!h.EI)
      return nullptr;
    SCC::CLatticeVal v = readLattice<SCC::CLatticeVal>(h);
    SCC::CLatticeDT dt = readLattice<SCC::CLatticeDT>(h);
    if (!v.isConst() || !dt.isConst())
      return nullptr;
    value = get_constant(v.Const);
    lt = dt.Const;
  }
  const CDataType unknown;
  if (!value || !lt.isDefined() || !scalar->isZeroElement(0, value, unknown, unknown))
    return nullptr;
  CDataType other = lt;
  CDataType rt = scalar->CalcDataType(exp.Pos, lt, other, Language_Unknown);
  if (rt.Type <= CDataType::DataType_Invalid)
    return nullptr;
  return scalar->getZeroElement(exp.Pos, rt);
}

} // namespace

CPassSCC::CLatticeDT CPassSCC::CalcLattice_DataType(CLatticeAccess &a) {
  CheckBreakpoint(ELatticeType::DT);
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());

  const uint32_t k = SCC::ruleClassesOf(exp);
  if (auto phi = ifRuleClass<CPhiExpression>(I.Node, k, SCC::RuleClass_Phi)) {
    if (phi->Use.empty())
      return CLatticeDT(ELatticeStatus::Const, undefType(isUnsetGlobal(*phi) ? 1 : 0));
    return joinPhiUses<CLatticeDT>(a, phi);
  }
  if (auto pi = ifRuleClass<CPiLoopEnd>(I.Node, k, SCC::RuleClass_PiLoopEnd)) {
    return readPiLoopEnd<CLatticeDT>(a, pi);
  }
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    // Until the element's own record is known (a structure joined by a phi
    // gets a phi of the element first), the element is not known absent.
    if (readLattice<CLatticeSubElement>(a).isTop())
      return CLatticeDT();
    CLatticeAccess h = a.getLA(pi->Exp.get()).getSubElement(EMayMust::May, pi);
    if (h.EI)
      return readLattice<CLatticeDT>(h);
    if (a.Entry->InputTop)
      return CLatticeDT();
    return CLatticeDT(ELatticeStatus::Const, undefType(1));
  }
  if (k & SCC::RuleClasses_Generic)
    if (auto g = CalcLattice_Generic<CLatticeDT>(a))
      return std::move(*g);
  if (auto z = decidedShortCircuit(a, *exp))
    return CLatticeDT(ELatticeStatus::Const, z->getDT());
  if (exp->getDT().Type > CDataType::DataType_Invalid)
    return CLatticeDT(ELatticeStatus::Const, exp->getDT());

  ICalcDataType_Lattice calc(a, exp, getDebugLevel() > 2 ? 1 : 0, DebugStream);
  try {
    CalcFormat::CalcDataType(exp, calc);
  } catch (const exception_lattice &) {
    calc.Result = CDataType();
  } catch (const exception_qtv &) {
    if (m_RaiseRuleErrors)
      throw;
    // A rule's own diagnostic waits for the passes after the propagation.
    a.Entry->InputTop = true;
    calc.Result = CDataType();
  }
  if (calc.Abandoned)
    calc.Result = CDataType();
  if (calc.Result.Type > CDataType::DataType_Invalid)
    return CLatticeDT(ELatticeStatus::Const, calc.Result);
  return CLatticeDT(giveUpStatus(a));
}

CPassSCC::CLatticeValRange CPassSCC::CalcLattice_ValRange(CLatticeAccess &a, bool &recalc) {
  CheckBreakpoint(ELatticeType::VR);
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());
  const CLatticeValRange top(ELatticeStatus::Top, fullValRange());
  const CLatticeValRange bottom(ELatticeStatus::Bottom, fullValRange());

  bool ruleOnly = false;
  const uint32_t k = SCC::ruleClassesOf(exp);
  if (auto phi = ifRuleClass<CPhiExpression>(I.Node, k, SCC::RuleClass_Phi)) {
    if (phi->Use.empty())
      return bottom;
    return joinPhiUses<CLatticeValRange>(a, phi, top);
  }
  if (auto pi = ifRuleClass<CPiLoopEnd>(I.Node, k, SCC::RuleClass_PiLoopEnd)) {
    return readPiLoopEnd<CLatticeValRange>(a, pi, top);
  }
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    if (readLattice<CLatticeSubElement>(a).isTop())
      return top;
    recalc = true;
    CLatticeAccess st = a.getLA(pi->Exp.get());
    CLatticeAccess h = st.getSubElement(EMayMust::Must, pi);
    if (h.EI)
      return readLattice<CLatticeValRange>(h);
    if (st.getSubElement(EMayMust::May, pi).EI)
      return bottom;
    return a.Entry->InputTop ? top : CLatticeValRange(ELatticeStatus::Const, fullValRange());
  }
  if (auto *call = dyn_cast<CFuncCallSpecial>(exp)) {
    // The range queries' own range follows their constant (see CalcExp).
    if (isQueryKind(*call, 45, 47))
      return readLattice<CLatticeVal>(a).isBottom() ? bottom : top;
    ruleOnly = true;
  }
  if (!ruleOnly) {
    if (k & SCC::RuleClasses_Generic)
      if (auto g = CalcLattice_Generic<CLatticeValRange>(a))
        return std::move(*g);
    if (auto z = decidedShortCircuit(a, *exp)) {
      const double v = z->getDouble();
      CValRange vr;
      vr.setInterval(v, v);
      return CLatticeValRange(ELatticeStatus::Const, vr);
    }
    if (exp->getVR().isFilled())
      return CLatticeValRange(ELatticeStatus::Const, exp->getVR());
  }

  ICalcValRange_Lattice calc(a, exp, getDebugLevel() > 2 ? 1 : 0, DebugStream);
  calc.Result = fullValRange();
  try {
    CShowOwnFormat show(a, *exp);
    CalcFormat::CalcValRange(exp, calc);
  } catch (const exception_lattice &) {
    calc.Result = fullValRange();
  } catch (const exception_qtv &) {
    if (m_RaiseRuleErrors)
      throw;
    // A rule's own diagnostic waits for the passes after the propagation.
    a.Entry->InputTop = true;
    calc.Result = fullValRange();
  }
  if (calc.Abandoned)
    calc.Result = fullValRange();
  if (a.Entry->RecalcBottom)
    recalc = true;
  if (calc.Result.isFilled())
    return CLatticeValRange(ELatticeStatus::Const, calc.Result);
  return CLatticeValRange(giveUpStatus(a), fullValRange());
}

CPassSCC::CLatticeVal CPassSCC::CalcLattice_Val(CLatticeAccess &a, bool &recalc) {
  CheckBreakpoint(ELatticeType::Val);
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());
  if (auto z = decidedShortCircuit(a, *exp))
    return CLatticeVal(ELatticeStatus::Const, z);
  if (!isLValue(exp))
    if (auto r = CalcLattice_RValue(a, recalc))
      return std::move(*r);

  ICalcVal_Lattice calc(a, exp, getDebugLevel() > 2 ? 1 : 0, DebugStream);
  try {
    CShowOwnFormat show(a, *exp);
    CalcFormat::CalcVal(exp, calc);
  } catch (const exception_lattice &) {
    calc.Result = nullptr;
  } catch (const exception_qtv &) {
    if (m_RaiseRuleErrors)
      throw;
    // A rule's own diagnostic waits for the passes after the propagation.
    a.Entry->InputTop = true;
    calc.Result = nullptr;
  }
  if (calc.Abandoned)
    calc.Result = nullptr;
  if (calc.Result &&
      (is_constant(calc.Result.get(), true) || dyn_cast<CUndefValue>(calc.Result.get())))
    return CLatticeVal(ELatticeStatus::Const, calc.Result);
  return CLatticeVal(giveUpStatus(a));
}
