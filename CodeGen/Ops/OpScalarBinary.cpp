#include "CodeGen/Ops/OpScalarBinary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

bool finite(double v) { return std::isfinite(v); }

// max and min of operands whose ranges do not overlap (or of equal trees)
// are one of them.
exp_ptr OptimizeMinMax(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  if (op != SO::Max && op != SO::Min)
    return nullptr;
  if (is_equal(a.get(), b.get()))
    return a;
  if (node->getDT().isComplex())
    return nullptr;
  const CValRange &ra = a->getVR(), &rb = b->getVR();
  if (finite(ra.Lower) && finite(rb.Upper) && ra.Lower >= rb.Upper)
    return op == SO::Max ? a : b;
  if (finite(ra.Upper) && finite(rb.Lower) && rb.Lower >= ra.Upper)
    return op == SO::Max ? b : a;
  return nullptr;
}

// An index interval operand: the operation works on the bounds, so that
// size formulas such as max([1,3], 3) narrow to an interval of constants.
exp_ptr OptimizeInterval(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  auto interval = [](const exp_ptr &x) {
    return isa<CAllInterval>(x.get()) ? std::static_pointer_cast<CAllInterval>(x) : nullptr;
  };
  auto ia = interval(a), ib = interval(b);
  if (!ia && !ib)
    return nullptr;
  auto lower = [](const exp_ptr &x, const std::shared_ptr<CAllInterval> &i) {
    return i ? i->Start.ptr() : x;
  };
  auto upper = [](const exp_ptr &x, const std::shared_ptr<CAllInterval> &i) {
    return i ? i->Stop.ptr() : x;
  };
  exp_ptr al = lower(a, ia), au = upper(a, ia), bl = lower(b, ib), bu = upper(b, ib);
  if (op == SO::Equal) {
    auto cal = get_constant(al), cau = get_constant(au), cbl = get_constant(bl),
         cbu = get_constant(bu);
    if ((cal && cbu && cal->getDouble() > cbu->getDouble()) ||
        (cau && cbl && cbl->getDouble() > cau->getDouble()))
      return make_const(node->Pos, 0.0, node->getDT());
    return nullptr;
  }
  const CPos pos = al->Pos;
  auto bin = [&](SO::CBinaryOp *o, const exp_ptr &x, const exp_ptr &y) {
    return COpScalarBinary::makeop_scalar_binary(pos, o, MatrixAST::clone(x), MatrixAST::clone(y),
                                                 Language_Unknown);
  };
  exp_ptr lo, up;
  if (op == SO::Min || op == SO::Max || op == SO::Add) {
    lo = bin(op, al, bl);
    up = bin(op, au, bu);
  } else if (op == SO::Sub) {
    lo = bin(op, al, bu);
    up = bin(op, au, bl);
  } else if (op == SO::Mul || op == SO::DivTrunc || op == SO::DivRound) {
    std::vector<exp_ptr> l = {bin(op, al, bl), bin(op, al, bu), bin(op, au, bl), bin(op, au, bu)};
    std::vector<exp_ptr> u;
    for (auto &x : l)
      u.push_back(MatrixAST::clone(x));
    lo = makeop_scalar_reducevec(pos, SO::Min, l);
    up = makeop_scalar_reducevec(pos, SO::Max, u);
  } else {
    return nullptr;
  }
  auto r = make_node<CAllInterval>(node->Pos, lo, up);
  r->Flag = (ia && ia->Flag) || (ib && ib->Flag);
  r->getSize().setType(CSize::SizeType_Scalar);
  r->getDT() = node->getDT();
  return r;
}

// ---- Exactness of rewrites that regroup arithmetic ----
// Regrouping keeps MATLAB's value only where no step rounds or saturates:
// C-typed integer-like arithmetic (which wraps), or whole numbers within
// the exact range of every type involved.

bool isIntLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

bool isCInteger(const CDataType &dt) {
  return !dt.isComplex() && isIntLike(dt) && (dt.CLanguage || dt.Type == CDataType::DataType_SizeT);
}

// Every value in [lo, hi] is stored exactly in dt.
bool fitsExactly(double lo, double hi, const CDataType &dt) {
  if (!(lo <= hi) || !finite(lo) || !finite(hi) || dt.isComplex())
    return false;
  // Strict bounds: a bound computed by a rounded addition that landed on
  // the limit may stand for a value beyond it.
  double limit = 9007199254740992.0; // 2^53
  if (dt.Type == CDataType::DataType_Float) {
    if (dt.Bits == 32)
      limit = 16777216.0; // 2^24
  } else if (isIntLike(dt) || dt.Type == CDataType::DataType_Bool) {
    if (lo < dt.getMinMaxVal(false) || hi > dt.getMinMaxVal(true))
      return false;
  } else {
    return false;
  }
  return -limit < lo && hi < limit;
}

struct SRange {
  double Lo = 0, Hi = -1;
  bool valid() const { return Lo <= Hi; }
};

// The range of whole values of e, or an invalid range when e may hold a
// fraction, an infinity or a value beyond its type's exact range.
SRange wholeRange(const exp_ptr &e) {
  SRange r;
  if (COp::is_const(e)) {
    double v = COp::get_value(e);
    if (finite(v) && v == std::floor(v) && fitsExactly(v, v, e->getDT()))
      r.Lo = r.Hi = v;
    return r;
  }
  const CDataType &dt = e->getDT();
  const CValRange &vr = e->getVR();
  if (vr.isEmpty() || !vr.isIntervalFilled())
    return r;
  // Integer types hold whole values whatever the modulo says.
  if (!isIntLike(dt) && dt.Type != CDataType::DataType_Bool && !vr.isDividable(1))
    return r;
  if (!fitsExactly(vr.Lower, vr.Upper, dt))
    return r;
  r.Lo = vr.Lower;
  r.Hi = vr.Upper;
  return r;
}

SRange combine(SO::CBinaryOp *op, SRange a, SRange b) {
  SRange r;
  if (!a.valid() || !b.valid())
    return r;
  if (op == SO::Add) {
    r.Lo = a.Lo + b.Lo;
    r.Hi = a.Hi + b.Hi;
  } else {
    r.Lo = a.Lo - b.Hi;
    r.Hi = a.Hi - b.Lo;
  }
  return r;
}

// A new intermediate of the range is exact in the types it may take; a
// node whose type is not known yet (one just built) is not.
bool exactIntermediate(SRange r, std::initializer_list<CDataType> types) {
  if (!r.valid())
    return false;
  for (const CDataType &t : types)
    if (!fitsExactly(r.Lo, r.Hi, t))
      return false;
  return true;
}

// The exact range of l op r when it fits the types, else invalid. Stored
// ranges of sums are saturated ones; each step is recomputed from its
// operands so that saturation shows.
SRange step(SO::CBinaryOp *op, SRange l, SRange r, std::initializer_list<CDataType> types) {
  SRange x = combine(op, l, r);
  if (!exactIntermediate(x, types))
    return SRange();
  return x;
}

bool allCInteger(COperator *node, std::initializer_list<exp_ptr> es) {
  if (!isCInteger(node->getDT()))
    return false;
  for (auto &e : es) {
    if (!isIntLike(e->getDT()) || e->getDT().isComplex())
      return false;
    if (COp::is_const(e) && COp::get_value(e) != std::floor(COp::get_value(e)))
      return false;
  }
  return true;
}

bool isAddSub(SO::CBinaryOp *op) { return op == SO::Add || op == SO::Sub; }

std::shared_ptr<COperator> asBinary(const exp_ptr &e, SO::CBinaryOp **op) {
  *op = isop_scalar_binary(e.get());
  return *op ? std::static_pointer_cast<COperator>(e) : nullptr;
}

exp_ptr bin(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b,
            ELanguage lang = Language_Unknown) {
  return COpScalarBinary::makeop_scalar_binary(pos, op, std::move(a), std::move(b), lang);
}

exp_ptr un(const CPos &pos, SO::CUnaryOp *op, exp_ptr a) {
  return makeop_scalar_unary(pos, op, std::move(a));
}

// (x op2 c1) op c2 merges the two constants.
exp_ptr mergeConstants(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  SO::CBinaryOp *op2;
  auto an = asBinary(a, &op2);
  if (!an || !isAddSub(op2) || !COp::is_const(b))
    return nullptr;
  exp_ptr x = an->Child[0].ptr(), c1 = an->Child[1].ptr();
  if (COp::is_const(x) || !COp::is_const(c1))
    return nullptr;
  // Same signs add the constants, mixed signs subtract them.
  SO::CBinaryOp *inner = op == op2 ? SO::Add : SO::Sub;
  SO::CBinaryOp *outer = op2;
  exp_ptr k1 = c1, k2 = b;
  const CDataType &dt = node->getDT();
  if (inner == SO::Sub && dt.Unsigned && isIntLike(dt) && COp::get_value(c1) < COp::get_value(b)) {
    std::swap(k1, k2);
    outer = outer == SO::Add ? SO::Sub : SO::Add;
  }
  bool exact = allCInteger(node, {x, c1, b});
  if (!exact) {
    SRange ra = step(op2, wholeRange(x), wholeRange(c1), {a->getDT(), dt});
    SRange rn = step(op, ra, wholeRange(b), {dt});
    SRange rk = step(inner, wholeRange(k1), wholeRange(k2), {dt, c1->getDT(), b->getDT()});
    exact = rn.valid() && step(outer, wholeRange(x), rk, {dt}).valid();
  }
  if (!exact)
    return nullptr;
  exp_ptr k = bin(a->Pos, inner, MatrixAST::clone(k1), MatrixAST::clone(k2));
  return bin(node->Pos, outer, x, k);
}

// Constants move outwards, x + (y op2 z) and (x op2 c) op y.
exp_ptr reassociate(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  const CDataType &dt = node->getDT();
  SO::CBinaryOp *op2;
  if (op == SO::Add) {
    if (auto bn = asBinary(b, &op2); bn && isAddSub(op2)) {
      exp_ptr y = bn->Child[0].ptr(), z = bn->Child[1].ptr();
      bool exact = allCInteger(node, {a, y, z});
      if (!exact) {
        SRange rb = step(op2, wholeRange(y), wholeRange(z), {b->getDT(), dt});
        SRange rxy = step(SO::Add, wholeRange(a), wholeRange(y), {dt, a->getDT(), y->getDT()});
        exact = step(SO::Add, wholeRange(a), rb, {dt}).valid() &&
                step(op2, rxy, wholeRange(z), {dt}).valid();
      }
      if (exact)
        return bin(node->Pos, op2, bin(b->Pos, SO::Add, a, y), z);
    }
  }
  if (COp::is_const(b))
    return nullptr;
  auto an = asBinary(a, &op2);
  if (!an || !isAddSub(op2) || !COp::is_const(an->Child[1].ptr()))
    return nullptr;
  exp_ptr x = an->Child[0].ptr(), c = an->Child[1].ptr();
  bool exact = allCInteger(node, {x, c, b});
  if (!exact) {
    SRange ra = step(op2, wholeRange(x), wholeRange(c), {a->getDT(), dt});
    SRange rxb = step(op, wholeRange(x), wholeRange(b), {dt, x->getDT(), b->getDT()});
    exact =
        step(op, ra, wholeRange(b), {dt}).valid() && step(op2, rxb, wholeRange(c), {dt}).valid();
  }
  if (!exact)
    return nullptr;
  return bin(node->Pos, op2, bin(a->Pos, op, x, b), c);
}

// A negative constant is subtracted (added) as its magnitude.
exp_ptr normaliseSign(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  if (!COp::is_const(b))
    return nullptr;
  double v = COp::get_value(b);
  // The magnitude must exist in the constant's type: -int8(-128) is 127.
  if (!(v < 0) || !b->getDT().fitInDataType(-v))
    return nullptr;
  return bin(node->Pos, op == SO::Add ? SO::Sub : SO::Add, a, un(b->Pos, SO::Negate, b));
}

// -x in the node's type.
exp_ptr negated(COperator *node, const exp_ptr &x) {
  exp_ptr r = un(node->Pos, SO::Negate, x);
  const CDataType &dt = node->getDT();
  if (!dt.isDefined() || r->getDT() == dt || !r->getDT().isValid())
    return r;
  return makeop_typecast(node->Pos, r, dt, SO::CastRound_Default);
}

// Multiplication and division by -1.
exp_ptr minusOne(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  if (op == SO::Mul && COp::is_const(a) && COp::get_value(a) == -1)
    return negated(node, b);
  if ((op == SO::Mul || op == SO::DivRound || op == SO::DivTrunc) && COp::is_const(b) &&
      COp::get_value(b) == -1)
    return negated(node, a);
  return nullptr;
}

// 2^n of integers is a shift while 2^n stays within the type.
bool powerOfTwo(COperator *node, const exp_ptr &a, const exp_ptr &b) {
  const CDataType &dt = node->getDT();
  if (!isIntLike(dt) || !isIntLike(b->getDT()) || dt.isComplex() || !COp::is_const(a) ||
      COp::get_value(a) != 2)
    return false;
  const CValRange &n = b->getVR();
  double top = double(dt.Bits) - (dt.Unsigned ? 1 : 2);
  if (!(n.Lower >= 0 && n.Upper <= top))
    return false;
  node->SetOp(make_op<COpScalarBinary>(SO::BitShift));
  node->Child[0] = make_const(node->Pos, 1.0, a->getDT());
  return true;
}

// x + c cmp d is x cmp d - c where neither side rounds or
// saturates (a wrapping sum changes the order, so C types need the ranges
// too).
bool moveComparedConstant(COperator *node, const exp_ptr &a, const exp_ptr &b) {
  if (!COp::is_const(b))
    return false;
  SO::CBinaryOp *op2;
  auto an = asBinary(a, &op2);
  if (!an || !isAddSub(op2) || !COp::is_const(an->Child[1].ptr()))
    return false;
  exp_ptr x = an->Child[0].ptr(), c = an->Child[1].ptr();
  SO::CBinaryOp *inv = op2 == SO::Add ? SO::Sub : SO::Add;
  if (!step(op2, wholeRange(x), wholeRange(c), {a->getDT()}).valid() ||
      !step(inv, wholeRange(b), wholeRange(c), {b->getDT(), c->getDT()}).valid())
    return false;
  node->Child[0] = x;
  node->Child[1] = bin(a->Pos, inv, b, c);
  return true;
}

bool isZeroConst(const exp_ptr &e) {
  return COp::is_const(e) && COp::get_value(e) == 0 && !std::signbit(COp::get_value(e));
}

// complex(re, im) of parts that are known.
exp_ptr complexParts(COperator *node, const exp_ptr &a, const exp_ptr &b) {
  if (a->getDT().isComplex())
    return bin(node->Pos, SO::Add, a, b);
  if (isZeroConst(a))
    return un(node->Pos, SO::ComplexImag, b);
  if (isZeroConst(b))
    return un(node->Pos, SO::ComplexReal, a);
  return nullptr;
}

// Where MATLAB computes part by part: a real operand, converted
// to complex only to meet the other (ComplexReal), combines with each part
// of the other. The full complex product would add 0 * part, which is NaN
// for an infinite part. Constants with a zero imaginary part and purely
// imaginary operands stay: there the full product is MATLAB's (and signs
// of zero differ).
exp_ptr realOperand(const exp_ptr &e) {
  if (!e->getDT().isComplex())
    return e;
  if (isop_scalar_unary(e.get()) == SO::ComplexReal)
    return std::static_pointer_cast<COperator>(e)->Child[0].ptr();
  return nullptr;
}

exp_ptr splitComplex(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b,
                     ELanguage lang) {
  if (!node->getDT().isComplex())
    return nullptr;
  if (op != SO::Mul && op != SO::DivRound && op != SO::DivTrunc && !isAddSub(op))
    return nullptr;
  exp_ptr A = realOperand(a), B = realOperand(b);
  const bool ca = a->getDT().isComplex(), cb = b->getDT().isComplex();
  if (op == SO::Mul && !A && B && cb)
    return bin(node->Pos, op, a, B, lang);
  if (op == SO::Mul && A && !B && ca)
    return bin(node->Pos, op, A, b, lang);
  if (A && B && (ca || cb))
    return un(node->Pos, SO::ComplexReal, bin(node->Pos, op, A, B));
  return nullptr;
}

// Sums of complex(p, q) nodes part by part.
exp_ptr addComplexNodes(COperator *node, SO::CBinaryOp *op, const exp_ptr &a, const exp_ptr &b) {
  if (!isAddSub(op) || !node->getDT().isComplex())
    return nullptr;
  SO::CBinaryOp *oa, *ob;
  auto an = asBinary(a, &oa), bn = asBinary(b, &ob);
  if (!an || !bn || oa != SO::Complex || ob != SO::Complex)
    return nullptr;
  const CPos &pos = node->Pos;
  return bin(pos, SO::Complex, bin(pos, op, an->Child[0].ptr(), bn->Child[0].ptr()),
             bin(pos, op, an->Child[1].ptr(), bn->Child[1].ptr()));
}

// An operation with an alternative of two values is the
// alternative of the two results.
exp_ptr distributeAlternative(COperator *node, SO::CBinaryOp *op, const exp_ptr &a,
                              const exp_ptr &b, ELanguage lang) {
  auto pick = [&](const exp_ptr &alt, const exp_ptr &c, bool constLeft) -> exp_ptr {
    auto an = std::static_pointer_cast<COperator>(alt);
    auto side = [&](const exp_ptr &r) {
      return constLeft ? bin(node->Pos, op, MatrixAST::clone(c), r, lang)
                       : bin(node->Pos, op, r, MatrixAST::clone(c), lang);
    };
    return makeop_scalar_alternativerange(alt->Pos, side(an->Child[0].ptr()),
                                          side(an->Child[1].ptr()));
  };
  if (COp::is_const(a) && isop_alternativerange(b.get()))
    return pick(b, a, true);
  if (isop_alternativerange(a.get()) && COp::is_const(b))
    return pick(a, b, false);
  return nullptr;
}

// Term cancellation (a + b - b) keeps the value when no step of the sums
// rounds, saturates or meets an infinity; wrapping C integers cancel
// exactly in sums and (in)equalities.
// Element-wise sums are read like scalar ones: their ranges hold for every
// element.
SRange sumRange(const exp_ptr &e) {
  SO::CBinaryOp *b = isop_scalar_binary(e.get());
  if (!b)
    b = isop_comp_binary(e.get());
  if (b && isAddSub(b)) {
    auto n = std::static_pointer_cast<COperator>(e);
    return step(b, sumRange(n->Child[0].ptr()), sumRange(n->Child[1].ptr()), {e->getDT()});
  }
  SO::CUnaryOp *u = isop_scalar_unary(e.get());
  if (!u)
    u = isop_comp_unary(e.get());
  if (u == SO::Negate || u == SO::Identical) {
    SRange r = sumRange(std::static_pointer_cast<COperator>(e)->Child[0].ptr());
    if (u == SO::Negate && r.valid())
      r = {-r.Hi, -r.Lo};
    if (!exactIntermediate(r, {e->getDT()}))
      return SRange();
    return r;
  }
  return wholeRange(e);
}

// The operands read as constants: a promised format stays promised.
void checkShortCircuitOperands(const CExpression *Child1, const CExpression *Child2) {
  QTV_ASSERT_NODE(!Child1->getSize().isScalar(), Child1);
  QTV_ASSERT_NODE(!Child2->getSize().isScalar(), Child2);
}

} // namespace

bool mayCancelTerms(COperator *node, SO::CBinaryOp *op) {
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  bool wraps = isCInteger(a->getDT()) && isCInteger(b->getDT());
  if (wraps && (isAddSub(op) || op == SO::Equal || op == SO::NotEqual))
    return true;
  SRange ra = sumRange(a), rb = sumRange(b);
  if (!ra.valid() || !rb.valid())
    return false;
  return !isAddSub(op) || step(op, ra, rb, {node->getDT()}).valid();
}

COpScalarBinary::COpScalarBinary(SO::CBinaryOp *op) : COpScalar(OpType_3), ScalarOp(op) {
  OpName = op->Name;
}

std::shared_ptr<IOp> COpScalarBinary::cloneOp() const { return make_op<COpScalarBinary>(*this); }

CDataType COpScalarBinary::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                        ELanguage lang) {
  return ScalarOp->CalcDataType(node->Pos, types[0], types[1], lang);
}

CValRange COpScalarBinary::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get(), *b = node->Child[1].get();
  CValRange ra = calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
  CValRange rb = calc.hasValRange(b) ? calc.getValRange(b) : CValRange();
  calc.ref() = ScalarOp->CalcValRange(ra, rb, calc.getDT(node), calc.getLang());
  return calc.ref();
}

bool COpScalarBinary::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  exp_ptr a = calc.getValRef(node->Child[0].get(), false);
  exp_ptr b = calc.getValRef(node->Child[1].get(), false);
  // Only constants fold: copying every operand would copy each subtree of a
  // long sum once per level above it.
  auto foldable = [](const exp_ptr &e) { return COp::is_const(e) || isComplexConstant(e.get()); };
  if (a && b && foldable(a) && foldable(b)) {
    if (auto r = ConstFolding(ScalarOp, node->Pos, MatrixAST::clone(a), MatrixAST::clone(b),
                              calc.getLang()))
      calc.ref() = r;
  }
  return true;
}

bool COpScalarBinary::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                       const SConstPropagationOptions &options) {
  COperator *op = node.get();
  QTV_ASSERT_NODE(op->Child[0]->getSize().isScalar() && "op->Child[0]->getSize().isScalar()", node);
  QTV_ASSERT_NODE(op->Child[1]->getSize().isScalar() && "op->Child[1]->getSize().isScalar()", node);
  exp_ptr a = op->Child[0].ptr(), b = op->Child[1].ptr();
  SO::CBinaryOp *so = ScalarOp;
  auto replace = [&](exp_ptr r) {
    if (!r)
      return false;
    slot = r;
    return true;
  };
  if (replace(ConstFolding(so, op->Pos, a, b, options.Language)))
    return true;
  // A range of one value is that value.
  const CValRange &vr = op->getVR();
  if (vr.Lower == vr.Upper && !std::isnan(vr.Lower) && getSideEffects(op) == SideEffects_No) {
    slot = make_const(op->Pos, vr.Lower, op->getDT());
    return true;
  }
  if (replace(OptimizeNeutralZero({a, b}, so, options.IgnoreSideEffects, options.Language)))
    return true;
  // Sums: constants merge and move to the right, negative constants change
  // the operator.
  if (isAddSub(so)) {
    if (replace(mergeConstants(op, so, a, b)))
      return true;
    if (so == SO::Add && COp::is_const(a) && !COp::is_const(b)) {
      // Both slots are emptied first: assigning b to the first while the
      // second still holds it would drop b's parent link when a takes the
      // second.
      op->Child[0] = nullptr;
      op->Child[1] = nullptr;
      op->Child[0] = b;
      op->Child[1] = a;
      return true;
    }
    if (replace(reassociate(op, so, a, b)))
      return true;
    if (replace(normaliseSign(op, so, a, b)))
      return true;
  }
  if (replace(minusOne(op, so, a, b)))
    return true;
  if (so == SO::Pow && powerOfTwo(op, a, b))
    return true;
  if (SO::IsCompare(so) && moveComparedConstant(op, a, b))
    return true;
  if (so == SO::Complex && replace(complexParts(op, a, b)))
    return true;
  if (replace(OptimizeMinMax(op, so, a, b)))
    return true;
  if (replace(splitComplex(op, so, a, b, options.Language)))
    return true;
  if (replace(addComplexNodes(op, so, a, b)))
    return true;
  if (replace(OptimizeInterval(op, so, a, b)))
    return true;
  if (!SO::IsCompare(so) && replace(distributeAlternative(op, so, a, b, options.Language)))
    return true;
  return OptimizePlusMinus(op, so, mayCancelTerms, &options);
}

unsigned COpScalarBinary::LoopifyExpComplexityOp(COperator *) {
  return unsigned(ScalarOp->Complexity);
}

std::shared_ptr<SOutToken> COpScalarBinary::COutput(CCompileContext &ctx, COperator *node,
                                                    std::vector<std::shared_ptr<SOutToken>> &ops) {
  const CDataType result = node->getDT();
  CKeptTypes kept;
  kept.List.assign({node->Child[0]->getDT(), node->Child[1]->getDT()});
  const std::vector<CDataType> &types = kept.List;
  if (SO::Add != ScalarOp && SO::Sub != ScalarOp && SO::Mul != ScalarOp)
    return ScalarOp->COutput(ctx, result, types, ops);
  // MATLAB computes integer arithmetic in double and converts the result
  // with saturation. C would wrap around, promote or overflow, so where the
  // value range does not prove the result fits, the operation is written
  // in double and converted by the run-time header.
  if (result.Type != CDataType::DataType_Int || result.Complex || result.Bits > 32 ||
      types.size() != 2 || types[0].Complex || types[1].Complex)
    return ScalarOp->COutput(ctx, result, types, ops);
  auto f = node->findParent<CFunction>();
  const bool matlab = f && f->Language == Language_Matlab;
  // The range of the node holds the converted value: the exact one comes
  // from the operands.
  const CValRange &a = node->Child[0]->getVR(), &b = node->Child[1]->getVR();
  bool fits = !a.isEmpty() && !b.isEmpty();
  if (fits) {
    double lo, hi;
    if (ScalarOp == SO::Mul) {
      const double p[] = {a.Lower * b.Lower, a.Lower * b.Upper, a.Upper * b.Lower,
                          a.Upper * b.Upper};
      lo = *std::min_element(std::begin(p), std::end(p));
      hi = *std::max_element(std::begin(p), std::end(p));
    } else if (ScalarOp == SO::Add) {
      lo = a.Lower + b.Lower;
      hi = a.Upper + b.Upper;
    } else {
      lo = a.Lower - b.Upper;
      hi = a.Upper - b.Lower;
    }
    // A fraction must be rounded, which C's conversion does not do.
    fits = std::isfinite(lo) && std::isfinite(hi) && lo >= result.getMinMaxVal(false) &&
           hi <= result.getMinMaxVal(true) && a.isDividable(1.0) && b.isDividable(1.0);
  }
  if (!matlab || fits)
    return ScalarOp->COutput(ctx, result, types, ops);
  const CDataType dbl = CDataType::makeDouble();
  std::vector<std::shared_ptr<SOutToken>> inDouble = ops;
  for (size_t i = 0; i < 2; ++i) {
    if (types[i].Type == CDataType::DataType_Float)
      continue;
    if (types[i].Type != CDataType::DataType_Int && types[i].Type != CDataType::DataType_Bool)
      return ScalarOp->COutput(ctx, result, types, ops);
    inDouble[i] = types[i].formatTypeCast(ctx, dbl, ops[i]);
  }
  std::vector<CDataType> fromTypes = types;
  for (auto &t : fromTypes)
    if (t.Type != CDataType::DataType_Float)
      t = dbl;
  auto value = ScalarOp->COutput(ctx, dbl, fromTypes, inDouble);
  auto t = makeToken(node->Pos);
  return t << makeToken("ZQV_sat_" + result.formatCompact() + "_" + dbl.formatCompact(), Function)
           << "(" << BuildToken::eliminateRoundBracket(ctx, value, ",", BuildToken::Infix, false)
           << ")";
}

void COpScalarBinary::COutput_ScalarOpDeps(COperator *node, std::list<SO::SGenerateFuncDep> &deps) {
  // Asked of every operation of a file, and most are written inline: the
  // types are only copied for those that need a helper.
  static thread_local std::vector<CDataType> types(2);
  types[0] = node->Child[0]->getDT();
  types[1] = node->Child[1]->getDT();
  const CDataType &result = node->getDT();
  if (!ScalarOp->RequireFuncGeneration(result, types))
    return;
  deps.push_back({ScalarOp, result, types});
}

exp_ptr COpScalarBinary::makeop_scalar_binary(const CPos &pos, SO::CBinaryOp *op, exp_ptr a,
                                              exp_ptr b, ELanguage language) {
  if (auto r = ConstFolding(op, pos, a, b, language))
    return r;
  if (auto r = OptimizeNeutralZero({a, b}, op, false, language))
    return r;
  return make_node<COperator>(pos, make_op<COpScalarBinary>(op), a, b);
}

exp_ptr COpScalarBinary::OptimizeNeutralZero(const std::vector<exp_ptr> &operands,
                                             SO::CBinaryOp *op, bool force, ELanguage language) {
  for (size_t i = 0; i < 2; ++i) {
    auto c = get_constant(operands[i]);
    if (!c)
      continue;
    CDataType t0 = operands[0]->getDT(), t1 = operands[1]->getDT();
    const exp_ptr &other = operands[1 - i];
    if (op->isZeroElement(i, c, t0, t1)) {
      // The left operand of "&&" and "||" decides alone: the right one never runs.
      bool allowed = force || (i == 0 && op->ShortCircuit == SO::EShortCircuit::Conditional) ||
                     getSideEffects(other.get()) == SideEffects_No;
      if (allowed) {
        CDataType rt = op->CalcDataType(operands[0]->Pos, t0, t1, language);
        if (rt.Type > CDataType::DataType_Invalid)
          return op->getZeroElement(c->Pos, rt);
      }
      continue;
    }
    if (op->isNeutralElement(i, c, t0, t1)) {
      CDataType rt = op->CalcDataType(operands[0]->Pos, t0, t1, language);
      if (other->getDT() == rt)
        return other;
      // Without a known result type the cast the operand needs is unknown.
      if (!rt.isDefined())
        continue;
      return makeop_typecast(other->Pos, other, rt, SO::CastRound_Default);
    }
  }
  return nullptr;
}

int COpScalarBinary::isComplexRealImag(const exp_ptr &e) {
  if (isComplexConstant(e.get())) {
    auto z = complexConstantValue(e.get());
    return z.imag() == 0 ? 1 : z.real() == 0 ? 2 : 0;
  }
  if (auto u = isop_scalar_unary(e.get())) {
    if (u == SO::ComplexReal)
      return 1;
    if (u == SO::ComplexImag)
      return 2;
  }
  return e->getDT().isComplex() ? 0 : 1;
}

exp_ptr COpScalarBinary::getComplexReal(const exp_ptr &e) {
  if (isComplexConstant(e.get())) {
    auto *z = static_cast<CComplexConstant *>(e.get());
    return z->getDoubleComplex().imag() == 0 ? MatrixAST::clone(z->Real.ptr()) : nullptr;
  }
  if (isop_scalar_unary(e.get()) == SO::ComplexReal)
    return std::static_pointer_cast<COperator>(e)->Child[0].ptr();
  return e->getDT().isComplex() ? nullptr : e;
}

exp_ptr COpScalarBinary::getComplexImag(const exp_ptr &e) {
  if (isComplexConstant(e.get())) {
    auto *z = static_cast<CComplexConstant *>(e.get());
    return z->getDoubleComplex().real() == 0 ? MatrixAST::clone(z->Imag.ptr()) : nullptr;
  }
  if (isop_scalar_unary(e.get()) == SO::ComplexImag)
    return std::static_pointer_cast<COperator>(e)->Child[0].ptr();
  return nullptr;
}

exp_ptr makeop_scalar_binary(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b,
                             ELanguage language) {
  return COpScalarBinary::makeop_scalar_binary(pos, op, a, b, language);
}

std::shared_ptr<COperator> makeop_scalar_binary_noopt(const CPos &pos, SO::CBinaryOp *op, exp_ptr a,
                                                      exp_ptr b) {
  return make_node<COperator>(pos, make_op<COpScalarBinary>(op), std::move(a), std::move(b));
}

exp_ptr makeop_binary_shortcircuit(const CPos &pos, SO::CBinaryOp *op, exp_ptr Child1,
                                   exp_ptr Child2) {
  checkShortCircuitOperands(Child1.get(), Child2.get());
  exp_ptr cb = makeop_scalarize_check(std::move(Child2));
  exp_ptr ca = makeop_scalarize_check(std::move(Child1));
  auto n = makeop_scalar_binary_noopt(pos, op, std::move(ca), std::move(cb));
  // Init makes it scalar once the node attaches its operator through it.
  n->setScalarSize();
  return make_node<CMatrix>(exp_ptr(std::move(n)));
}

exp_ptr ConstFolding(SO::CBinaryOp *op, const CPos &pos, exp_ptr a, exp_ptr b, ELanguage language) {
  if (!a->getDT().isValid() || !b->getDT().isValid())
    return nullptr;
  if (COp::is_const(a) && COp::is_const(b)) {
    auto ca = get_constant(a), cb = get_constant(b);
    if (auto r = scalarEval(op, pos, ca, cb, language))
      return r;
    if (op == SO::Complex)
      return makeComplexConstant(pos, ca, cb);
    return nullptr;
  }
  // A real constant takes part as its value plus 0i.
  bool za = COp::is_const(a) || isComplexConstant(a.get());
  bool zb = COp::is_const(b) || isComplexConstant(b.get());
  if (za && zb)
    return scalarEvalComplex(op, pos, a, b, language);
  return nullptr;
}

} // namespace MatrixOperators
