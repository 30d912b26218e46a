#include "CodeGen/Ops/OpScalarBinary.h"

#include <cmath>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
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

std::vector<CDataType> childTypes(COperator *node) {
  return {node->Child[0]->getDT(), node->Child[1]->getDT()};
}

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
  auto ia = std::dynamic_pointer_cast<CAllInterval>(a);
  auto ib = std::dynamic_pointer_cast<CAllInterval>(b);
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

} // namespace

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
  QTV_ASSERT_NODE(op->Child[0]->getSize().isScalar(), node);
  QTV_ASSERT_NODE(op->Child[1]->getSize().isScalar(), node);
  exp_ptr a = op->Child[0].ptr(), b = op->Child[1].ptr();
  if (auto r = ConstFolding(ScalarOp, op->Pos, a, b, options.Language)) {
    slot = r;
    return true;
  }
  // A range of one value is that value.
  const CValRange &vr = op->getVR();
  if (vr.Lower == vr.Upper && !std::isnan(vr.Lower) && getSideEffects(op) == SideEffects_No) {
    slot = make_const(op->Pos, vr.Lower, op->getDT());
    return true;
  }
  if (auto r = OptimizeNeutralZero({a, b}, ScalarOp, options.IgnoreSideEffects, options.Language)) {
    slot = r;
    return true;
  }
  if (auto r = OptimizeMinMax(op, ScalarOp, a, b)) {
    slot = r;
    return true;
  }
  if (auto r = OptimizeInterval(op, ScalarOp, a, b)) {
    slot = r;
    return true;
  }
  // The further rewrites of sums, signs, comparisons and complex parts come
  // with the simplifier.
  return false;
}

unsigned COpScalarBinary::LoopifyExpComplexityOp(COperator *) {
  return unsigned(ScalarOp->Complexity);
}

std::shared_ptr<SOutToken> COpScalarBinary::COutput(CCompileContext &ctx, COperator *node,
                                                    std::vector<std::shared_ptr<SOutToken>> &ops) {
  return ScalarOp->COutput(ctx, node->getDT(), childTypes(node), ops);
}

void COpScalarBinary::COutput_ScalarOpDeps(COperator *node, std::list<SO::SGenerateFuncDep> &deps) {
  deps.push_back({ScalarOp, node->getDT(), childTypes(node)});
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
  return make_node<COperator>(pos, make_op<COpScalarBinary>(op), a, b);
}

exp_ptr makeop_binary_shortcircuit(const CPos &pos, SO::CBinaryOp *op, exp_ptr Child1,
                                   exp_ptr Child2) {
  QTV_ASSERT_NODE(!Child1->getSize().isScalar(), Child1);
  QTV_ASSERT_NODE(!Child2->getSize().isScalar(), Child2);
  exp_ptr cb = makeop_scalarize_check(Child2);
  exp_ptr ca = makeop_scalarize_check(Child1);
  auto n = makeop_scalar_binary_noopt(pos, op, ca, cb);
  // Init makes it scalar once the node attaches its operator through it.
  n->getSize().setType(CSize::SizeType_Scalar);
  return make_node<CMatrix>(std::static_pointer_cast<CExpression>(n));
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
