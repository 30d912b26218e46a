#include "CodeGen/Ops/OpTypeCast.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

bool isIntKind(const CDataType &dt) {
  return dt.Type >= CDataType::DataType_Int && dt.Type <= CDataType::DataType_SizeT;
}

// The integer types of the language, with the header's conversions between
// them (size_t and the width-less weak integers have none).
bool isMatlabInt(const CDataType &dt) {
  return (dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak) &&
         (dt.Bits == 8 || dt.Bits == 16 || dt.Bits == 32 || dt.Bits == 64);
}

std::string roundTag(SO::ECastRound r) {
  switch (r) {
  case SO::CastRound_Default:
    return "";
  case SO::CastRound_Trunc:
    return "<trunc>";
  case SO::CastRound_Round:
    return "<round>";
  case SO::CastRound_Any:
    return "<any>";
  }
  QTV_ASSERT(false && "Invalid round method");
  return "";
}

// Every value of type `from` is a value of type `to` (both integer-like).
bool typeFits(const CDataType &from, const CDataType &to) {
  auto intLike = [](const CDataType &t) {
    return isIntKind(t) || t.Type == CDataType::DataType_Bool;
  };
  if (!intLike(from) || !intLike(to) || from.Complex || to.Complex)
    return false;
  bool fromU = from.Unsigned || from.Type == CDataType::DataType_Bool;
  bool toU = to.Unsigned || to.Type == CDataType::DataType_SizeT;
  if (fromU == toU)
    return to.Bits >= from.Bits;
  return !toU && to.Bits > from.Bits;
}

// The inner cast to `t2` returns every value of `y` unchanged.
bool castLossless(const exp_ptr &y, const CDataType &t2) {
  const CDataType &yt = y->getDT();
  if (typeFits(yt, t2))
    return true;
  if (t2.Type == CDataType::DataType_Float)
    return yt.Type != CDataType::DataType_Float || t2.Bits >= yt.Bits;
  return y->getVR().fitDataType(t2);
}

// An upper bound the integer type holds. The largest 64-bit values have no
// double: their limit reads as 2^63 (or 2^64), one past it, which the type
// does not hold.
bool belowTop(double upper, const CDataType &dt) {
  const double top = dt.getMinMaxVal(true);
  return dt.Bits >= 64 ? upper < top : upper <= top;
}

// Rounds a bound as the conversion does; none: the language has no default,
// so the bound is widened to cover both.
double roundBound(double x, std::optional<bool> round, bool upper) {
  if (!std::isfinite(x))
    return x;
  if (!round)
    return upper ? std::ceil(x) : std::floor(x);
  return *round ? SO::myround(x) : std::trunc(x);
}

SO::ECastRound checkRound(SO::ECastRound r) {
  QTV_ASSERT(r >= SO::CastRound_Default && r <= SO::CastRound_Any &&
             "false && \"Invalid round method\"");
  return r;
}

} // namespace

//---------------------------------------------------------------- COpTypeCast

COpTypeCast::COpTypeCast(const CDataType &dt, SO::ECastRound round)
    : COp(OpType_3), DataType(dt), CastRound(checkRound(round)) {
  QTV_ASSERT(DataType.isDefined() && "DataType.isDefined()");
  OpName = DataType.formatShow(CDataType::ShowOpt_Debug) + roundTag(round);
}

std::shared_ptr<IOp> COpTypeCast::cloneOp() const { return make_op<COpTypeCast>(*this); }

CDataType COpTypeCast::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  CDataType dt = DataType;
  if (!types.empty() && types[0].isComplex())
    dt.Complex = true;
  return dt;
}

void COpTypeCast::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COpTypeCast::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  return CalcValRange(node, calc, DataType, CastRound);
}

CValRange COpTypeCast::castRange(const CValRange &operand, const CDataType &dt,
                                 SO::ECastRound round, ELanguage lang) {
  if (!isIntKind(dt) || operand.isEmpty())
    return operand;
  std::optional<bool> r = SO::isCastRound(lang, round);
  CValRange out = operand;
  double lo = roundBound(operand.Lower, r, false), hi = roundBound(operand.Upper, r, true);
  const double mn = dt.getMinMaxVal(false), mx = dt.getMinMaxVal(true);
  bool changed = false;
  if (lang == Language_Scilab) {
    // Scilab wraps around: a range that leaves the target may land anywhere.
    if (lo < mn || hi > mx) {
      lo = mn;
      hi = mx;
      changed = true;
    }
  } else {
    // Every other language saturates.
    changed = lo < mn || hi > mx;
    lo = std::min(std::max(lo, mn), mx);
    hi = std::min(std::max(hi, mn), mx);
  }
  out.setInterval(lo, hi);
  if (changed || !operand.isDividable(1.0))
    out.setModulo(1.0);
  return out;
}

CValRange COpTypeCast::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc,
                                    const CDataType &dt, SO::ECastRound round) {
  CExpression *a = node->Child[0].get();
  CValRange r = calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
  return castRange(r, dt, round, calc.getLang());
}

bool COpTypeCast::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                   const SConstPropagationOptions &options) {
  exp_ptr x = node->Child[0].ptr();
  const ELanguage lang = options.Language;
  auto cast = [&](const CPos &pos, exp_ptr e) {
    return makeop_typecast_opt(pos, e, DataType, lang, CastRound);
  };
  // 1. Nothing to convert.
  if (x->getDT() == DataType) {
    slot = x;
    return true;
  }
  // A special type is a C type the compiler only passes on: the conversion
  // stays for the C compiler.
  if (DataType.Type == CDataType::DataType_Special)
    return false;
  // 2. Integral values round alike in every mode. A constant folds below
  // in any mode, so it does not wait for a second round.
  if (CastRound != SO::CastRound_Any && x->getVR().isDividable(1.0) && !is_const(x)) {
    CastRound = SO::CastRound_Any;
    return true;
  }
  // 3. Into the 1 x 1 wrapper.
  if (auto m = dyn_pointer_cast<CMatrix>(x)) {
    auto n = make_node<CMatrix>(cast(node->Pos, m->Data.ptr()));
    n->getSize() = clone(x->getSize());
    slot = n;
    return true;
  }
  // 4. and 5. Constants.
  if (auto c = dyn_pointer_cast<CConstantReal>(x)) {
    auto r = SO::CastConstant(c, DataType, lang, CastRound);
    if (!r)
      return false;
    slot = r;
    return true;
  }
  if (auto z = dyn_pointer_cast<CComplexConstant>(x)) {
    CDataType real = DataType;
    real.Complex = false;
    auto re =
        dyn_pointer_cast<CConstantReal>(SO::CastConstantReal(z->Real.ptr(), real, lang, CastRound));
    auto im =
        dyn_pointer_cast<CConstantReal>(SO::CastConstantReal(z->Imag.ptr(), real, lang, CastRound));
    if (!re || !im)
      return false;
    slot = make_node<CComplexConstant>(x->Pos, re, im);
    return true;
  }
  // 6. Operator nodes.
  if (auto xn = dyn_pointer_cast<COperator>(x)) {
    SO::CBinaryOp *bop = isop_binary(x.get());
    if (isIntKind(DataType) && CastRound != SO::CastRound_Trunc &&
        (bop == SO::Add || bop == SO::Sub) && xn->Child.size() == 2) {
      exp_ptr a = xn->Child[0].ptr(), b = xn->Child[1].ptr();
      const CValRange &rx = x->getVR(), &ra = a->getVR(), &rb = b->getVR();
      bool ok = !DataType.Unsigned || (rx.Lower >= 0 && ra.Lower >= 0 && rb.Lower >= 0);
      bool ia = ra.isDividable(1.0), ib = rb.isDividable(1.0);
      ok = ok && (ia || ib);
      // Rounding distributes over k + y (k integral) only when k + y and y
      // lie on one side of 0; the terms must also convert without saturating.
      if (ok && !(ia && ib)) {
        CValRange t = ia ? rb : ra;
        if (ia && bop == SO::Sub)
          t.setInterval(-t.Upper, -t.Lower);
        ok = (rx.Lower >= 0 && t.Lower >= 0) || (rx.Upper <= 0 && t.Upper <= 0);
      }
      const double mn = DataType.getMinMaxVal(false);
      // The sum itself becomes an integer operation: it must stay inside
      // the type too, or C's arithmetic would not saturate as the cast did.
      for (const CValRange *r : {&ra, &rb, &rx})
        ok = ok && r->Lower >= mn && belowTop(r->Upper, DataType);
      if (ok) {
        xn->Child[0] = cast(x->Pos, a);
        xn->Child[1] = cast(x->Pos, b);
        x->getDT() = DataType;
        x->getVR() = CValRange();
        slot = x;
        return true;
      }
    }
    if (auto inner = isop_typecast(x.get())) {
      // Only an inner cast that loses nothing may go.
      exp_ptr y = xn->Child[0].ptr();
      if (castLossless(y, inner->first)) {
        node->Child[0] = y;
        return true;
      }
      return false;
    }
  }
  // 7. Into the bounds of an index interval.
  if (auto iv = dyn_pointer_cast<CAllInterval>(x)) {
    iv->Start = cast(iv->Pos, iv->Start.ptr());
    iv->Stop = cast(iv->Pos, iv->Stop.ptr());
    iv->getDT() = DataType;
    // The conversion may move the values: the old range no longer holds.
    iv->getVR() = CValRange();
    slot = iv;
    return true;
  }
  // 8. Into every element of a literal.
  if (auto md = dyn_pointer_cast<CMatrixData>(x)) {
    md->getDT() = DataType;
    for (size_t k = 0; k < md->Data.size(); ++k)
      md->Data[k] = cast(md->Pos, md->Data[k].ptr());
    md->getVR() = CValRange();
    slot = md;
    return true;
  }
  // 9. Into the parts of a range whose values all fit.
  if (auto cv = dyn_pointer_cast<CColonVector>(x)) {
    if (!options.Function || !x->getVR().fitDataType(DataType))
      return false;
    exp_ptr step = cv->Step.ptr();
    auto r = make_node<CColonVector>(x->Pos, cast(cv->Start->Pos, cv->Start.ptr()),
                                     cast(cv->Stop->Pos, cv->Stop.ptr()),
                                     step ? cast(step->Pos, step) : nullptr);
    CalcFormat::CalcFormatInPlace(r, options.Function);
    slot = r;
    return true;
  }
  return false;
}

void COpTypeCast::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr COpTypeCast::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                 ILoopifyCallback &callback) {
  return callback.LoopifySize(node->Child[0].ptr(), dim);
}

unsigned COpTypeCast::LoopifyExpComplexityOp(COperator *) { return 0; }

void COpTypeCast::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                               exp_list &indices, ILoopifyCallback &callback) {
  node->Child[index] = callback.Loopify(indices, node->Child[index].ptr());
  node->getSize().setType(CSize::SizeType_Scalar);
}

std::shared_ptr<SOutToken> COpTypeCast::COutput(CCompileContext &ctx, COperator *node,
                                                std::vector<std::shared_ptr<SOutToken>> &ops) {
  const CDataType from = node->Child[0]->getDT();
  // A complex operand keeps the value complex (as the data type says): the
  // helper written for the node is the one from complex to complex.
  CDataType to = DataType;
  if (from.isComplex())
    to.Complex = true;
  if (to == from)
    return ops[0];
  auto f = node->findParent<CFunction>();
  const ELanguage lang = f ? f->Language : Language_Unknown;
  std::shared_ptr<SOutToken> value = ops[0];
  if (DataType.Type == CDataType::DataType_Bool && !from.Complex &&
      from.Type != CDataType::DataType_Bool) {
    // A truth value: nonzero is true. C's cast to bool of an arithmetic
    // expression says the same, but compilers warn about it.
    auto t = makeToken(node->Pos);
    return t << "(" << BuildToken::eliminateRoundBracket(ctx, value, "!=", BuildToken::Infix, true)
             << makeToken("!=", Operator) << makeToken("0", Number) << ")";
  }
  std::optional<bool> round = SO::isCastRound(lang, CastRound);
  if (isMatlabInt(DataType) && isMatlabInt(from) && !DataType.Complex && !from.Complex &&
      !typeFits(from, DataType)) {
    // Between integer types: a value outside the target saturates (MATLAB)
    // or wraps around (Scilab) through the run-time header's conversions.
    const CValRange &r = node->Child[0]->getVR();
    bool fits =
        !r.isEmpty() && r.Lower >= DataType.getMinMaxVal(false) && belowTop(r.Upper, DataType);
    if (!fits) {
      auto t = makeToken(node->Pos);
      std::string name = std::string(lang == Language_Scilab ? "ZQV_wrap_" : "ZQV_sat_") +
                         DataType.formatCompact() + "_" + from.formatCompact();
      return t << makeToken(name, Function) << "("
               << BuildToken::eliminateRoundBracket(ctx, value, ",", BuildToken::Infix, false)
               << ")";
    }
  }
  if (isIntKind(DataType) && from.Type == CDataType::DataType_Float && !DataType.Complex &&
      !from.Complex) {
    const CValRange &r = node->Child[0]->getVR();
    const double mn = DataType.getMinMaxVal(false), mx = DataType.getMinMaxVal(true);
    bool fits = !r.isEmpty() && std::isfinite(r.Lower) && std::isfinite(r.Upper) &&
                roundBound(r.Lower, round, false) >= mn &&
                belowTop(roundBound(r.Upper, round, true), DataType);
    if (!fits) {
      // The checked conversions of the run-time header: saturating (rounds
      // half away from zero) or wrapping around (truncates) as Scilab does.
      bool wrap = lang == Language_Scilab;
      bool wantRound = round.value_or(true);
      if (CastRound != SO::CastRound_Any && wantRound == wrap)
        value = (wantRound ? SO::Round : SO::Trunc)->COutput(ctx, from, {from}, {value});
      auto t = makeToken(node->Pos);
      std::string name = std::string(wrap ? "ZQV_wrap_" : "ZQV_sat_") + DataType.formatCompact() +
                         "_" + from.formatCompact();
      return t << makeToken(name, Function) << "("
               << BuildToken::eliminateRoundBracket(ctx, value, ",", BuildToken::Infix, false)
               << ")";
    }
    if (round.value_or(false))
      value = SO::Round->COutput(ctx, DataType, {from}, {value});
  }
  return SO::TypeCast->COutput(ctx, to, {from}, {value});
}

void COpTypeCast::COutput_ScalarOpDeps(COperator *node, std::list<SO::SGenerateFuncDep> &deps) {
  deps.push_back({SO::TypeCast, node->getDT(), node->GetChildDataType()});
}

//------------------------------------------------------------ COpTypeCastLike

COpTypeCastLike::COpTypeCastLike() : COp(OpType_TypeCastLike) { OpName = "CastLike"; }

std::shared_ptr<IOp> COpTypeCastLike::cloneOp() const { return make_op<COpTypeCastLike>(*this); }

CDataType COpTypeCastLike::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  CDataType dt = types[1];
  if (types[0].isComplex())
    dt.Complex = true;
  return dt;
}

void COpTypeCastLike::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COpTypeCastLike::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *model = node->Child[1].get();
  CDataType dt = calc.hasDT(model) ? calc.getDT(model) : CDataType();
  return COpTypeCast::CalcValRange(node, calc, dt, SO::CastRound_Default);
}

bool COpTypeCastLike::ConstPropagation(exp_ptr &, std::shared_ptr<COperator> node,
                                       const SConstPropagationOptions &) {
  CDataType dt = node->getDT();
  if (!dt.isDefined())
    return false;
  changeToTypeCast(node.get(), dt);
  return true;
}

bool COpTypeCastLike::ConstPropagation_IgnoreChild(size_t index) { return index == 1; }

void COpTypeCastLike::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  CDataType dt = node->getDT();
  changeToTypeCast(node, dt);
}

void COpTypeCastLike::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

unsigned COpTypeCastLike::LoopifyExpComplexityOp(COperator *) { return 1; }

std::shared_ptr<SOutToken> COpTypeCastLike::COutput(CCompileContext &, COperator *node,
                                                    std::vector<std::shared_ptr<SOutToken>> &) {
  QTV_ASSERT_NODE(false && "Should be eliminated by data type calculation", node);
  return nullptr;
}

void COpTypeCastLike::changeToTypeCast(plain_ptr<COperator> node, CDataType &dt) {
  QTV_ASSERT_NODE(dt.isValid() && "dt.isValid()", node.get());
  node->Child.resize(1);
  node->SetOp(make_op<COpTypeCast>(dt, SO::CastRound_Default));
}

//------------------------------------------------------------------ factories

namespace {

// A complex value is true where either part is nonzero: a cast to logical
// would drop the imaginary part, so the value is compared with zero.
std::shared_ptr<COperator> makeop_nonzero(const CPos &pos, exp_ptr a) {
  exp_ptr zero = make_const(pos, 0.0, a->getDT());
  std::shared_ptr<COperator> n =
      a->getSize().isScalar() ? makeop_scalar_binary_noopt(pos, SO::NotEqual, a, zero)
                              : makeop_comp_binary(pos, SO::NotEqual, a, make_node<CMatrix>(zero));
  n->getSize() = clone(a->getSize());
  CalcFormat::CalcDataTypeInPlace(n, nullptr);
  return n;
}

} // namespace

std::shared_ptr<COperator> makeop_typecast(const CPos &pos, exp_ptr a, CDataType dt,
                                           SO::ECastRound round) {
  if (auto sc = dyn_pointer_cast<CSpecialConstant>(a))
    sc->getDT() = dt;
  const bool complexA = a->getDT().isComplex();
  if (dt.isComplex() && !complexA) {
    CDataType real = dt;
    real.Complex = false;
    exp_ptr inner = makeop_typecast(pos, a, real, round);
    if (a->getSize().isScalar())
      return makeop_scalar_unary_noopt(pos, SO::ComplexReal, inner);
    return makeop_comp_unary(pos, SO::ComplexReal, inner);
  }
  if (complexA && !dt.isComplex() && dt.getType() == CDataType::DataType_Bool)
    return makeop_nonzero(pos, a);
  QTV_ASSERT_NODE((dt.isComplex() || !complexA) && "dt.isComplex() && \"Cannot remove complexity\"",
                  a);
  auto n = make_node<COperator>(pos, make_op<COpTypeCast>(dt, round), a);
  n->getSize() = clone(a->getSize());
  CalcFormat::CalcDataTypeInPlace(n, nullptr);
  if (a->getVR().isFilled()) {
    n->getVR() = a->getVR();
    CalcFormat::ICalcValRange_InPlace calc(nullptr, n, 0, std::cerr);
    CalcFormat::CalcValRange_Post(n.get(), calc);
  }
  return n;
}

std::shared_ptr<COperator> makeop_typecast(exp_ptr a, CDataType dt, SO::ECastRound round) {
  return makeop_typecast(a->Pos, a, dt, round);
}

exp_ptr makeop_typecast_opt(const CPos &pos, exp_ptr a, CDataType dt, ELanguage language,
                            SO::ECastRound round) {
  if (a->getDT() == dt)
    return a;
  return makeop_typecast(pos, a, dt, round)->ConstPropagation(language);
}

exp_ptr makeop_typecast_opt(exp_ptr a, CDataType dt, ELanguage language, SO::ECastRound round) {
  return makeop_typecast_opt(a->Pos, a, dt, language, round);
}

std::shared_ptr<COperator> makeop_typecastlike(const CPos &pos, exp_ptr a, exp_ptr model) {
  auto n = make_node<COperator>(pos, make_op<COpTypeCastLike>(), a, model);
  n->getSize() = clone(a->getSize());
  return n;
}

std::optional<std::pair<CDataType, SO::ECastRound>> isop_typecast(const CExpression *e) {
  auto *n = dyn_cast<const COperator>(e);
  if (!n)
    return std::nullopt;
  auto *c = cast_cached<COpTypeCast>(n->Op.get());
  if (!c)
    return std::nullopt;
  return std::make_pair(c->DataType, c->CastRound);
}

} // namespace MatrixOperators
