#include <algorithm>
#include <limits>
#include <utility>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;
using SCC::giveUpStatus;
using SCC::ifRuleClass;
using SCC::isUnsetGlobal;
using SCC::joinPhiUses;
using SCC::readLattice;
using SCC::readLatticeRef;
using SCC::readPiLoopEnd;

namespace {

// Extents from user sizes may exceed what a bounded interval holds; such a
// bound is not known (the shape check reports the size later).
void dropHugeBounds(CSize &s) {
  if (s.Type != CSize::SizeType_ConstInterval)
    return;
  for (CSizeInterval &i : s.Intervals)
    if (i.Max != CSizeInterval::Unbounded &&
        double(i.Max) >= double(std::numeric_limits<int32_t>::max()))
      i.Max = CSizeInterval::Unbounded;
}

CSize undefSize(CSize::EType t) {
  CSize s;
  s.setType(t);
  return s;
}

int ndimOf(const CSize &s) {
  if (s.Type == CSize::SizeType_Scalar || s.Type == CSize::SizeType_Void)
    return 0;
  // -1: not known (a size formula of unknown length).
  return int(s.getConstNDim(false));
}

// The calculated size narrowed by a size pragma's constant size.
void narrow(CSize &size, const CSize &pragma) {
  CSizeIntervalVec calc = size.getConstInterval(false);
  CSizeIntervalVec lim = pragma.getConstInterval(false);
  if (calc.empty() || calc.size() != lim.size()) {
    size = clone(pragma);
    return;
  }
  for (size_t d = 0; d < calc.size(); ++d) {
    int64_t lo = std::max(calc[d].Min, lim[d].Min), up = std::min(calc[d].Max, lim[d].Max);
    if (lo <= up)
      calc[d].set(lo, up);
  }
  CSize out;
  out.setConstRangeDimension(calc);
  size = out;
}

} // namespace

void CPassSCC::CalcSize(CNode *node, ICalcSize_Lattice &calc) {
  calc.UseSizePragma = false;
  calc.SizeSimplify = 2;
  auto *e = dyn_cast<CExpression>(node);
  QTV_ASSERT_NODE(e, node);
  CalcFormat::CalcSize(e, calc);
}

CPassSCC::CLatticeSize CPassSCC::CalcLattice_Size(CLatticeAccess &a, bool &recalc,
                                                  std::vector<CSizeInterval> &limits) {
  CheckBreakpoint(ELatticeType::Size);
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());

  const uint32_t k = SCC::ruleClassesOf(exp);
  if (auto phi = ifRuleClass<CPhiExpression>(I.Node, k, SCC::RuleClass_Phi)) {
    if (phi->Use.empty())
      return CLatticeSize(
          ELatticeStatus::Const,
          undefSize(isUnsetGlobal(*phi) ? CSize::SizeType_UndefWeak : CSize::SizeType_Undef));
    return joinPhiUses<CLatticeSize>(a, phi);
  }
  if (auto pi = ifRuleClass<CPiLoopEnd>(I.Node, k, SCC::RuleClass_PiLoopEnd)) {
    return readPiLoopEnd<CLatticeSize>(a, pi);
  }
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    if (readLattice<CLatticeSubElement>(a).isTop())
      return CLatticeSize();
    recalc = true;
    CLatticeAccess h = a.getLA(pi->Exp.get()).getSubElement(EMayMust::May, pi);
    if (h.EI)
      return readLattice<CLatticeSize>(h);
    if (a.Entry->InputTop)
      return CLatticeSize();
    return CLatticeSize(ELatticeStatus::Const, undefSize(CSize::SizeType_UndefWeak));
  }
  if (k & SCC::RuleClasses_Generic)
    if (auto g = CalcLattice_Generic<CLatticeSize>(a))
      return std::move(*g);

  const CSize &fs = exp->getSize();
  if (fs.Type != CSize::SizeType_Unknown) {
    if (is_constant(fs, true))
      return CLatticeSize(ELatticeStatus::Const, fs);
    if (fs.Type == CSize::SizeType_Exp) {
      CLatticeVal v = readLattice<CLatticeVal>(a.getLA(fs.Exp.get()));
      if (!v.isConst())
        return CLatticeSize(v.Status);
      CSize s = clone(fs);
      s.setExp(clone(v.Const));
      return CLatticeSize(ELatticeStatus::Const, s);
    }
  }

  ICalcSize_Lattice calc(a, exp, getDebugLevel() > 2 ? 1 : 0, DebugStream);
  try {
    CalcSize(exp, calc);
  } catch (const exception_lattice &) {
  } catch (const exception_qtv &) {
    if (m_RaiseRuleErrors)
      throw;
    // A rule's own diagnostic waits for the passes after the propagation.
    a.Entry->InputTop = true;
  }
  // In place: the calculator ends with this function, and a size's copy
  // is dear.
  CSize &size = calc.Result;
  auto pragma = exp->Format ? exp->Format->SizePragma.lock() : nullptr;
  if (pragma && I.Container && !I.Container->LoopStmt) {
    CLatticeSize p = readLattice<CLatticeSize>(a.getLA(pragma.get()));
    if (pragma->Attributes.count("overwrite"))
      return p;
    if (p.isTop()) {
      a.Entry->InputTop = true;
    } else if (p.isConst()) {
      CSizeIntervalVec lim = p.Const.getConstInterval(false);
      limits.assign(lim.begin(), lim.end());
      narrow(size, p.Const);
    }
  }

  const bool unusable = size.Type == CSize::SizeType_Unknown || size.Type == CSize::SizeType_NDim ||
                        size.Type == CSize::SizeType_Exp ||
                        (size.hasConstPartialInterval() && size.getConstNDim(false) < 2);
  if (unusable)
    return CLatticeSize(giveUpStatus(a));
  dropHugeBounds(size);
  return CLatticeSize(ELatticeStatus::Const, std::move(size));
}

CPassSCC::CLatticeNDim CPassSCC::CalcLattice_NDim(CLatticeAccess &a) {
  CheckBreakpoint(ELatticeType::NDim);
  CExpInfo &I = *a.EI;
  // Not a reference: the record holds the node while its rule runs.
  CExpression *exp = static_cast<CExpression *>(I.Node.get());

  // In place: a copy of the size is dear, and only its extents count.
  const CLatticeSize *own = readLatticeRef<CLatticeSize>(a);
  if (own && own->isConst())
    if (const int n = ndimOf(own->Const); n >= 0)
      return CLatticeNDim(ELatticeStatus::Const, n);
  if (exp->getSize().Type != CSize::SizeType_Unknown)
    if (const int n = ndimOf(exp->getSize()); n >= 0)
      return CLatticeNDim(ELatticeStatus::Const, n);

  const uint32_t k = SCC::ruleClassesOf(exp);
  if (auto phi = ifRuleClass<CPhiExpression>(I.Node, k, SCC::RuleClass_Phi)) {
    QTV_ASSERT_NODE(!phi->Use.empty(), exp);
    return joinPhiUses<CLatticeNDim>(a, phi);
  }
  if (auto pi = ifRuleClass<CPiLoopEnd>(I.Node, k, SCC::RuleClass_PiLoopEnd)) {
    return readPiLoopEnd<CLatticeNDim>(a, pi, CLatticeNDim(ELatticeStatus::Top, 0));
  }
  if (auto pi = ifRuleClass<CPiSubElement>(I.Node, k, SCC::RuleClass_PiSubElement)) {
    if (readLattice<CLatticeSubElement>(a).isTop())
      return CLatticeNDim(ELatticeStatus::Top, 0);
    CLatticeAccess h = a.getLA(pi->Exp.get()).getSubElement(EMayMust::May, pi);
    if (h.EI)
      return readLattice<CLatticeNDim>(h);
    return CLatticeNDim(giveUpStatus(a), 0);
  }
  if (k & SCC::RuleClasses_Generic)
    if (auto g = CalcLattice_Generic<CLatticeNDim>(a))
      return std::move(*g);

  ICalcSize_Lattice calc(a, exp, getDebugLevel() > 2 ? 1 : 0, DebugStream);
  try {
    CalcSize(exp, calc);
  } catch (const exception_lattice &) {
  } catch (const exception_qtv &) {
    if (m_RaiseRuleErrors)
      throw;
    // A rule's own diagnostic waits for the passes after the propagation.
    a.Entry->InputTop = true;
  }
  const int n = calc.Result.Type == CSize::SizeType_Unknown ? -1 : ndimOf(calc.Result);
  if (n < 0)
    return CLatticeNDim(giveUpStatus(a), 0);
  return CLatticeNDim(ELatticeStatus::Const, n);
}
