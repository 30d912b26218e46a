#include "CodeGen/Ops/OpScalar.h"

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

void makeScalar(COperator *node) { node->setScalarSize(); }

std::vector<CDataType> childTypes(COperator *node) {
  std::vector<CDataType> types;
  for (auto &c : node->Child)
    types.push_back(c->getDT());
  return types;
}

} // namespace

//---------------------------------------------------------------- COpScalar

void COpScalar::Init(COperator *node) {
  COp::Init(node);
  makeScalar(node);
}

void COpScalar::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Scalar);
}

void COpScalar::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COpScalar::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                             exp_list &indices, ILoopifyCallback &callback) {
  node->Child[index] = callback.Loopify(indices, node->Child[index].ptr());
}

//----------------------------------------------------------- COpScalarUnary

COpScalarUnary::COpScalarUnary(SO::CUnaryOp *op) : COpScalar(OpType_3), ScalarOp(op) {
  OpName = op->Name;
}

std::shared_ptr<IOp> COpScalarUnary::cloneOp() const { return make_op<COpScalarUnary>(*this); }

CDataType COpScalarUnary::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return ScalarOp->CalcDataType(node->Pos, types[0]);
}

CValRange COpScalarUnary::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return ScalarOp->CalcValRange(CalcFormat::knownValRange(calc, a), calc.getDT(node), calc.getDT(a),
                                calc.getLang());
}

bool COpScalarUnary::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  exp_ptr v = calc.getVal(node->Child[0].get(), false);
  if (v) {
    if (auto r = ConstFolding(ScalarOp, node->Pos, v, calc.getLang()))
      calc.ref() = r;
  }
  return true;
}

bool COpScalarUnary::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                      const SConstPropagationOptions &options) {
  exp_ptr x = node->Child[0].ptr();
  SO::CUnaryOp *op = ScalarOp;
  // Non-decreasing operators map an index interval bound by bound.
  if (auto iv = dyn_pointer_cast<CAllInterval>(x)) {
    if (op == SO::Floor || op == SO::Round || op == SO::Ceil || op == SO::Trunc || op == SO::Log2 ||
        op == SO::Log10 || op == SO::Log) {
      exp_ptr start = iv->Start.ptr(), stop = iv->Stop.ptr();
      iv->Start = makeop_scalar_unary(start->Pos, op, start);
      iv->Stop = makeop_scalar_unary(stop->Pos, op, stop);
      slot = iv;
      return true;
    }
  }
  if (op == SO::Identical) {
    slot = x;
    return true;
  }
  if (!x->getDT().isValid())
    return false;
  if (auto c = ConstFolding(op, node->Pos, x, options.Language)) {
    slot = c;
    return true;
  }
  if ((op == SO::Round || op == SO::Trunc || op == SO::Ceil || op == SO::Floor) &&
      x->getVR().isDividable(1.0)) {
    slot = x;
    return true;
  }
  bool real = !x->getDT().isComplex();
  if ((op == SO::Real && real) || (op == SO::ComplexReal && !real)) {
    slot = x;
    return true;
  }
  if (op == SO::ComplexSwap && real) {
    slot = makeop_scalar_unary(node->Pos, SO::ComplexImag, x);
    return true;
  }
  if (op == SO::Imag && real) {
    slot = make_const(node->Pos, 0.0, x->getDT());
    return true;
  }
  if (isop_scalar_binary(x.get()) == SO::Complex) {
    auto c = std::static_pointer_cast<COperator>(x);
    exp_ptr re = c->Child[0].ptr(), im = c->Child[1].ptr();
    if (op == SO::ComplexSwap) {
      slot = makeop_scalar_binary(node->Pos, SO::Complex, im, re, Language_Unknown);
      return true;
    }
    if (op == SO::Real) {
      slot = re;
      return true;
    }
    if (op == SO::Imag) {
      slot = im;
      return true;
    }
  }
  return false;
}

unsigned COpScalarUnary::LoopifyExpComplexityOp(COperator *) {
  return unsigned(ScalarOp->Complexity);
}

std::shared_ptr<SOutToken> COpScalarUnary::COutput(CCompileContext &ctx, COperator *node,
                                                   std::vector<std::shared_ptr<SOutToken>> &ops) {
  return ScalarOp->COutput(ctx, node->getDT(), childTypes(node), ops);
}

void COpScalarUnary::COutput_ScalarOpDeps(COperator *node, std::list<SO::SGenerateFuncDep> &deps) {
  // Most operations are written inline: only those that need a helper are
  // listed (the helper walk would drop the others again).
  static thread_local std::vector<CDataType> types;
  types.clear();
  for (auto &c : node->Child)
    types.push_back(c->getDT());
  const CDataType &result = node->getDT();
  if (!ScalarOp->RequireFuncGeneration(result, types))
    return;
  deps.push_back({ScalarOp, result, types});
}

//-------------------------------------------------------- COpScalarInlineIf

COpScalarInlineIf::COpScalarInlineIf() : COp(OpType_3) { OpName = "InlineIf"; }

void COpScalarInlineIf::Init(COperator *node) {
  COp::Init(node);
  makeScalar(node);
}

std::shared_ptr<IOp> COpScalarInlineIf::cloneOp() const {
  return make_op<COpScalarInlineIf>(*this);
}

CDataType COpScalarInlineIf::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                          ELanguage) {
  CDataType dt =
      CDataType::mergeDataType(node->Pos, types[1], types[2], CDataType::TypeConv_Union, false);
  types[1] = types[2] = dt;
  return dt;
}

void COpScalarInlineIf::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Scalar);
}

CValRange COpScalarInlineIf::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CValRange r = CalcFormat::knownValRange(calc, node->Child[1].get());
  r.merge(CalcFormat::knownValRange(calc, node->Child[2].get()));
  return r;
}

bool COpScalarInlineIf::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                         const SConstPropagationOptions &) {
  exp_ptr cond = node->Child[0].ptr();
  if (is_const(cond)) {
    // NaN is true.
    slot = get_value(cond) == 0 ? node->Child[2].ptr() : node->Child[1].ptr();
    return true;
  }
  // Dropping the condition must not drop its side effects.
  if (getSideEffects(cond.get()) == SideEffects_No &&
      is_equal(node->Child[1].get(), node->Child[2].get())) {
    slot = node->Child[1].ptr();
    return true;
  }
  return false;
}

void COpScalarInlineIf::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

unsigned COpScalarInlineIf::LoopifyExpComplexityOp(COperator *) { return 1; }

std::shared_ptr<SOutToken>
COpScalarInlineIf::COutput(CCompileContext &, COperator *node,
                           std::vector<std::shared_ptr<SOutToken>> &ops) {
  auto t = makeToken(node->Pos);
  t << "(" << ops[0] << "?" << ops[1] << ":" << ops[2] << ")";
  return t;
}

bool COpScalarInlineIf::InsertComplexConv(size_t index) { return index != 0; }

//------------------------------------------------------ COpAlternativeRange

COpAlternativeRange::COpAlternativeRange() : COpScalar(OpType_3) { OpName = "AlternativeRange"; }

void COpAlternativeRange::Init(COperator *node) {
  COp::Init(node);
  makeScalar(node);
}

void COpScalarInlineIf::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                                     exp_list &indices, ILoopifyCallback &callback) {
  node->Child[index] = callback.Loopify(indices, node->Child[index].ptr());
}

std::shared_ptr<IOp> COpAlternativeRange::cloneOp() const {
  return make_op<COpAlternativeRange>(*this);
}

CDataType COpAlternativeRange::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                            ELanguage) {
  CDataType dt =
      CDataType::mergeDataType(node->Pos, types[0], types[1], CDataType::TypeConv_Union, false);
  types[0] = types[1] = dt;
  return dt;
}

void COpAlternativeRange::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Scalar);
}

CValRange COpAlternativeRange::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CValRange r = CalcFormat::knownValRange(calc, node->Child[0].get());
  r.merge(CalcFormat::knownValRange(calc, node->Child[1].get()));
  return r;
}

bool COpAlternativeRange::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                           const SConstPropagationOptions &) {
  return false;
}

void COpAlternativeRange::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

unsigned COpAlternativeRange::LoopifyExpComplexityOp(COperator *) { return 1; }

std::shared_ptr<SOutToken>
COpAlternativeRange::COutput(CCompileContext &, COperator *node,
                             std::vector<std::shared_ptr<SOutToken>> &ops) {
  auto t = makeToken(node->Pos);
  t << ops[0] << ("/* " + node->Name + " ") << ops[1] << "*/";
  return t;
}

//------------------------------------------------------------- COpScalarAny

COpScalarAny::COpScalarAny() : COpScalar(OpType_NoComplexity) { OpName = "Any"; }

std::shared_ptr<IOp> COpScalarAny::cloneOp() const { return make_op<COpScalarAny>(*this); }

CDataType COpScalarAny::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataTypeMulti(node->Pos, types, CDataType::TypeConv_Union, false);
}

CValRange COpScalarAny::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool COpScalarAny::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    const SConstPropagationOptions &) {
  for (auto &c : node->Child)
    if (is_const(c)) {
      slot = c.ptr();
      return true;
    }
  return false;
}

//---------------------------------------------------------------- factories

std::shared_ptr<COperator> makeop_scalar_unary_noopt(const CPos &pos, SO::CUnaryOp *op, exp_ptr a) {
  return make_node<COperator>(pos, make_op<COpScalarUnary>(op), a);
}

exp_ptr makeop_scalar_unary(const CPos &pos, SO::CUnaryOp *op, exp_ptr a) {
  return constPropagateNode(makeop_scalar_unary_noopt(pos, op, a), Language_Unknown);
}

std::shared_ptr<COperator> makeop_scalar_inlineif(const CPos &pos, exp_ptr cond, exp_ptr a,
                                                  exp_ptr b) {
  return make_node<COperator>(pos, make_op<COpScalarInlineIf>(), cond, a, b);
}

std::shared_ptr<COperator> makeop_scalar_alternativerange(const CPos &pos, exp_ptr value,
                                                          exp_ptr alternative) {
  return make_node<COperator>(pos, make_op<COpAlternativeRange>(), value, alternative);
}

std::shared_ptr<COperator> makeop_scalar_any(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COpScalarAny>(), a, b);
}

std::shared_ptr<COperator> makeop_scalar_any(const CPos &pos,
                                             const std::vector<exp_ptr> &operands) {
  return make_node<COperator>(pos, make_op<COpScalarAny>(), operands);
}

exp_ptr ConstFolding(SO::CUnaryOp *op, CPos pos, exp_ptr a, ELanguage language) {
  if (!a || !a->getDT().isValid())
    return nullptr;
  if (auto c = dyn_pointer_cast<CConstantReal>(a))
    return scalarEval(op, pos, c, language);
  if (isComplexConstant(a.get()))
    return scalarEvalComplex(op, pos, a, language);
  return nullptr;
}

} // namespace MatrixOperators
