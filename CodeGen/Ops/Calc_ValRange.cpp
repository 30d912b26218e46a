/*
 * Works out which values an expression can take, as an interval with a common divisor (Modulo).
 * CalcValRange first runs the rule for the node's class, which reads the ranges of operands,
 * parent or definition through the calculator and writes into calc.ref(). CalcValRange_Post then
 * fits that result to the data type, and only after that is Computed set. A read through
 * tryValRange may yield null; the rule then returns early, and an abandoned calculation skips the
 * fit. The class tests run in order and the first match decides, so the specific pi nodes stand
 * before CPiExpression.
 */
#include "CodeGen/Ops/Calc_ValRange.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace CalcFormat {

namespace {

// Infinity is an open end. NaN in both ends means that no value is left, and as comparisons with
// NaN are false, such a range fails ordinary bound tests.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void setNaN(CValRange &r) {
  r.Lower = NaN;
  r.Upper = NaN;
  r.Modulo = NaN;
}

// A copy of all four members.
void copyVR(CValRange &dst, const CValRange &src) { dst = src; }

// The same from x's range; false, leaving dst, when the read is abandoned.
bool copyVRFrom(CValRange &dst, ICalcValRange &calc, plain_ptr<CExpression> x) {
  const CValRange *src = calc.tryValRange(x);
  if (!src)
    return false;
  dst = *src;
  return true;
}

std::shared_ptr<CExpression> parentExp(CExpression *e) {
  return dyn_pointer_cast<CExpression>(e->getParentNode());
}

bool isIntegerLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

// A written expression has no operands to compute from: its range is that of the value assigned to
// it, which is read from the parent node.
void CalcValRange_LValue(CExpression *e, ICalcValRange &calc) {
  CValRange &r = calc.ref();
  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    auto parent = parentExp(e);
    if (!parent || ref->UseDef == UseDef_Update)
      return;
    if (!copyVRFrom(r, calc, parent))
      return;
    if (auto var = ref->getVar())
      var->NoPropagation.filter(r);
    return;
  }
  if (auto *acc = dyn_cast<CArrayAccessLValue>(e)) {
    if (auto parent = parentExp(e))
      copyVR(r, calc.getValRange(parent));
    // Elements that the assignment does not touch keep their old values, so the old range is
    // joined in. Writing 20 into an array of 5..9 gives 5..20, and 0..20 if the array may also
    // grow.
    r.merge(calc.getValRange(acc->VarUse.get()));
    // Growing the array fills new elements with zeros.
    if (!acc->FixedSize && r.Lower <= r.Upper) {
      r.Lower = std::min(r.Lower, 0.0);
      r.Upper = std::max(r.Upper, 0.0);
    }
    return;
  }
  if (dyn_cast<CStructAccess>(e) || dyn_cast<CEmptyLValue>(e)) {
    if (auto parent = parentExp(e))
      copyVRFrom(r, calc, parent);
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(e)) {
    // Connected is a weak link; when its target is gone the range stays as it was.
    if (auto c = p->Connected.lock())
      if (copyVRFrom(r, calc, c))
        p->NoPropagation.filter(r);
    return;
  }
  if (dyn_cast<CMultiResult>(e))
    return;
  std::cerr << e->getClassName() << std::endl;
  QTV_ASSERT_NODE(false && "Internal Error: Unknown LValue expression", e);
}

// Moves both ends to the neighbouring value of the type. For integers 3..8 becomes 4..9 with Next
// and 2..7 without.
void rangePrevNext(CPiRangePrevNext *pi, ICalcValRange &calc) {
  CValRange &r = calc.ref();
  const CValRange *read = calc.tryValRange(pi->Exp.get());
  if (!read)
    return;
  const CValRange &x = *read;
  const CDataType &dt = pi->getDT();
  if (isIntegerLike(dt)) {
    double d = pi->Next ? 1 : -1;
    r.setInterval(x.Lower + d, x.Upper + d);
    return;
  }
  if (dt.Type != CDataType::DataType_Float)
    return;
  // The type's maximum for Next, its minimum otherwise; nextafter needs it only as the direction
  // of the step.
  double toward = dt.getMinMaxVal(pi->Next);
  if (dt.Bits == 64) {
    r.setInterval(std::nextafter(x.Lower, toward), std::nextafter(x.Upper, toward));
  } else if (dt.Bits == 32) {
    // The step must be taken in float. From 1 upwards the next float is 1 + 2^-23, while a step in
    // double would give 1 + 2^-52, which no float can hold.
    float t = float(toward);
    r.setInterval(double(std::nextafterf(float(x.Lower), t)),
                  double(std::nextafterf(float(x.Upper), t)));
  }
}

void CalcValRange_RValue(CExpression *e, ICalcValRange &calc) {
  CValRange &r = calc.ref();
  auto vr = [&](const auto &x) -> const CValRange & { return calc.getValRange(x.get()); };
  if (auto *op = dyn_cast<COperator>(e)) {
    r = op->Op->CalcValRange(op, calc);
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    if (ref->UseDef == UseDef_Pseudo)
      return;
    QTV_ASSERT(ref->isUse() && "node2->isUse()");
    if (ref->Element != CVariableRef::Element_Data && ref->Element != CVariableRef::Element_Scalar)
      return;
    auto var = ref->getVar();
    // The SSA definition describes the value that reaches this use. Without one the range kept on
    // the variable itself has to do.
    if (ref->SSADef) {
      if (!copyVRFrom(r, calc, ref->SSADef.get()))
        return;
    } else if (var)
      copyVR(r, var->getVR());
    if (var)
      var->NoPropagation.filter(r);
    return;
  }
  if (auto *a = dyn_cast<CAssignExpression>(e)) {
    copyVRFrom(r, calc, a->Right.get());
    return;
  }
  // One interval covers both parts, so 3 - 2i gives -2..3.
  if (auto *c = dyn_cast<CComplexConstant>(e)) {
    copyVR(r, vr(c->Real));
    r.merge(vr(c->Imag));
    return;
  }
  if (auto *ai = dyn_cast<CAllInterval>(e))
    return r.setInterval(vr(ai->Start).Lower, vr(ai->Stop).Upper);
  if (auto *cv = dyn_cast<CColonVector>(e)) {
    const CValRange s = getColonPartRange(calc, cv, cv->Start.get()),
                    p = getColonPartRange(calc, cv, cv->Stop.get()),
                    t = getColonPartRange(calc, cv, cv->Step.get());
    // The sign of the step tells which end is the smaller one: 10:-2:1 takes its lower end from
    // the stop and its upper end from the start, giving 1..10. When the step may be zero or of
    // either sign, no interval is set.
    if (t.Lower > 0)
      r.setInterval(s.Lower, p.Upper);
    else if (t.Upper < 0)
      r.setInterval(p.Lower, s.Upper);
    // Each element is the start plus a multiple of the step, so a divisor has to fit both of them.
    r.setModulo(s.Modulo);
    r.mergeModulo(t.Modulo);
    return;
  }
  if (auto *m = dyn_cast<CMatrix>(e)) {
    copyVRFrom(r, calc, m->Data.get());
    return;
  }
  if (auto *md = dyn_cast<CMatrixData>(e)) {
    // The starting state for the joins below: no value yet, and a divisor that restricts nothing.
    // An empty list keeps it.
    r.Lower = NaN;
    r.Upper = NaN;
    r.Modulo = Inf;
    for (auto &el : md->Data)
      r.merge(vr(el));
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(e)) {
    if (!copyVRFrom(r, calc, p->Exp.get()))
      return;
    p->NoPropagation.filter(r);
    return;
  }
  if (auto *acc = dyn_cast<CArrayAccess>(e))
    return copyVR(r, vr(acc->Exp));
  // The pi nodes are computed before the operands they narrow: their reads
  // often find no range yet, and stop without the exception.
  if (auto *pb = dyn_cast<CPiBoundExpression>(e)) {
    calc.SCCRecalcBottom();
    if (!copyVRFrom(r, calc, pb->Exp.get()))
      return;
    const CValRange *b = calc.tryValRange(pb->Bound.get());
    if (!b)
      return;
    // Intersects the operand with the bound: 0..10 under 4..20 gives 4..10, while under 12..20
    // nothing is left and both ends become NaN. Modulo is not touched.
    if (r.isEmpty() || b->isEmpty() || r.Upper < b->Lower || b->Upper < r.Lower) {
      r.Lower = NaN;
      r.Upper = NaN;
    } else {
      r.Lower = std::max(r.Lower, b->Lower);
      r.Upper = std::min(r.Upper, b->Upper);
    }
    return;
  }
  if (auto *pm = dyn_cast<CPiModulo>(e)) {
    calc.SCCRecalcBottom();
    if (!copyVRFrom(r, calc, pm->Exp.get()))
      return;
    if (!pm->Modulo)
      return;
    if (auto c = get_constant(calc.getValRef(pm->Modulo.get(), true))) {
      // The larger divisor is kept, so 2 followed by 4 gives 4, and 6 followed by 4 stays 6.
      double m = c->getDouble();
      if (std::isnan(r.Modulo) || m > r.Modulo)
        r.setModulo(m);
    }
    return;
  }
  if (auto *np = dyn_cast<CPiNoPropagation>(e)) {
    if (copyVRFrom(r, calc, np->Exp.get()))
      np->NoPropagation.filter(r);
    return;
  }
  if (auto *pn = dyn_cast<CPiRangePrevNext>(e))
    return rangePrevNext(pn, calc);
  if (auto *pi = dyn_cast<CPiExpression>(e)) {
    copyVRFrom(r, calc, pi->Exp.get());
    return;
  }
  if (auto *sp = dyn_cast<CFuncCallSpecial>(e)) {
    if (sp->getDT().Type == CDataType::DataType_Void)
      setNaN(r);
    return;
  }
  if (auto *lib = dyn_cast<CFuncCallLibrary>(e); lib && lib->Name == "ZQV_randi_mt") {
    r.setModulo(1);
    r.setInterval(1, lib->ParamIn.empty() ? Inf : vr(lib->ParamIn[0]).Upper);
    return;
  }
  if (auto *call = dyn_cast<CFuncCall>(e)) {
    // The value of a call used as an expression is its first output; any other call has no value
    // and gets NaN.
    if (call->useReturn() && !call->ParamOut.empty())
      copyVR(r, vr(call->ParamOut[0]));
    else
      setNaN(r);
    return;
  }
  if (dyn_cast<CString>(e))
    return setNaN(r);
  if (auto *end = dyn_cast<CArrayAccessEndKeyword>(e)) {
    auto acc = end->Access.lock();
    if (!acc)
      return;
    auto x = acc->getUseExp();
    // Dim -1 stands for the whole array indexed as one list, so the extents are multiplied: 12 for
    // a 3 x 4 array. Otherwise one extent is the answer.
    if (end->Dim == -1)
      CalcValRange_ReduceSize(x, ScalarOperators::Mul, calc);
    else
      CalcValRange_SizeDim(x, end->Dim, calc);
    return;
  }
  if (auto *fr = dyn_cast<CForReference>(e)) {
    if (fr->Type == CForReference::Type_Range) {
      if (auto x = fr->getRefExp())
        copyVR(r, calc.getValRange(x));
      return;
    }
    if (fr->Type == CForReference::Type_Iterator) {
      auto x = fr->getRefExp();
      if (!x)
        return;
      auto iv = calc.getSize(x).getConstInterval(false);
      if (iv.empty())
        return;
      // The largest upper limit among all extents bounds the iteration number: a size of 1..3 by
      // 1..8 gives 0..8.
      int64_t m = 0;
      for (auto &d : iv)
        m = std::max(m, d.Max);
      r.setInterval(0, double(m));
      return;
    }
    QTV_ASSERT(false && "false");
  }
  // Constants compute their own range when they are made.
}

} // namespace

// One class can need both rules: a variable that is written takes its range from the parent, one
// that is read takes it from its definition.
void CalcValRange_Node(CExpression *e, ICalcValRange &calc) {
  calc.ref();
  if (isLValueNode(e))
    CalcValRange_LValue(e, calc);
  else
    CalcValRange_RValue(e, calc);
}

void CalcValRange_Post(plain_ptr<CExpression> e, ICalcValRange &calc) {
  CValRange &r = calc.ref();
  if (calc.hasDT(e)) {
    const CDataType &dt = calc.getDT(e);
    if (isIntegerLike(dt) || dt.Type == CDataType::DataType_Bool) {
      // From 2^52 on every double is a whole number, so rounding is needed only below it; the
      // tests also pass over infinite and NaN ends. Rounding goes inwards, as fractions cannot
      // occur in these types: 0.5..3.7 becomes 1..3.
      constexpr double Big = 4503599627370496.0; // 2^52
      if (std::fabs(r.Upper) < Big)
        r.Upper = std::floor(r.Upper);
      if (std::fabs(r.Lower) < Big)
        r.Lower = std::ceil(r.Lower);
      double lo = dt.getMinMaxVal(false), hi = dt.getMinMaxVal(true);
      // Wide types keep an unbounded end: their limits are no real bound.
      if (dt.Bits > 31) {
        constexpr double Max = std::numeric_limits<double>::max();
        // A lower limit of 0 is kept even for wide types, so an unbounded range in a 32-bit
        // unsigned type becomes 0..Inf.
        if (lo != 0 && std::fabs(r.Lower) > Max)
          lo = -Inf;
        if (std::fabs(r.Upper) > Max)
          hi = Inf;
      }
      if (r.isEmpty() || lo > hi) {
        r.Lower = NaN;
        r.Upper = NaN;
      } else if (calc.getLang() == MatrixAST::Language_Scilab &&
                 dt.Type == CDataType::DataType_Int && !dt.CLanguage &&
                 (r.Lower < lo || r.Upper > hi)) {
        // Scilab's integers wrap around: a result past a limit may be any
        // value of the type, not one clamped to the limit.
        r.Lower = lo;
        r.Upper = hi;
      } else {
        // Elsewhere the range is cut at the limits: 100..130 in a signed 8-bit type becomes
        // 100..127.
        r.Lower = std::max(r.Lower, lo);
        r.Upper = std::min(r.Upper, hi);
        if (r.isEmpty()) {
          r.Lower = NaN;
          r.Upper = NaN;
        }
      }
      // Whole numbers are all multiples of 1, so that is the least that can be said here.
      if (std::isnan(r.Modulo) || r.Modulo < 1)
        r.setModulo(1);
    }
  }
  if (std::isfinite(r.Lower) && std::isfinite(r.Upper))
    QTV_ASSERT(r.Lower <= r.Upper && "vrNode.Interval.lower() <= vrNode.Interval.upper()");
  // A single value is divisible by its own magnitude: -6..-6 has Modulo 6. NaN ends are never
  // equal and do not get here.
  if (r.Lower == r.Upper)
    r.setModulo(std::fabs(r.Upper));
}

void CalcValRange(plain_ptr<CExpression> e, ICalcValRange &calc) {
  CalcValRange_Node(e.get(), calc);
  // This test must come before the fit, or a half-read range would be marked as Computed.
  if (calc.Abandoned)
    return;
  CalcValRange_Post(e, calc);
  calc.ref().Computed = true;
}

void CalcValRange_SizeDim(plain_ptr<CExpression> e, int dim, ICalcValRange &calc) {
  auto iv = calc.getSize(e).getConstInterval(true);
  if (iv.empty())
    calc.RaiseError();
  // An extent that is not in the list leaves the range as it was; the test also keeps an empty
  // list from being indexed.
  if (dim < 0 || size_t(dim) >= iv.size())
    return;
  const auto &d = iv[size_t(dim)];
  calc.ref().setInterval(double(d.Min), d.Max == CSizeInterval::Unbounded ? Inf : double(d.Max));
}

void CalcValRange_ReduceSize(plain_ptr<CExpression> e, ScalarOperators::CBinaryOp *op,
                             ICalcValRange &calc) {
  auto iv = calc.getSize(e).getConstInterval(false);
  if (iv.empty())
    calc.RaiseError();
  if (iv.empty())
    return;
  // The extents are combined as 64-bit floats, whatever the type of the expression;
  // CalcValRange_Post fits the result to that type later.
  const CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  auto extent = [](const CSizeInterval &d) {
    if (d.Max < d.Min)
      throw std::runtime_error("boost::interval: empty interval created");
    CValRange r;
    r.Lower = double(d.Min);
    r.Upper = double(d.Max);
    return r;
  };
  // Starting from the first extent needs no neutral element for op. With Mul, 2..3 and 4..5 give
  // 8..15.
  CValRange acc = extent(iv[0]);
  for (size_t i = 1; i < iv.size(); ++i)
    acc = op->CalcValRange(acc, extent(iv[i]), dbl, calc.getLang());
  calc.ref() = acc;
}

} // namespace CalcFormat
