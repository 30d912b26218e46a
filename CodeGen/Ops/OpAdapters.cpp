#include "CodeGen/Ops/OpAdapters.h"

#include "CodeGen/Ops/OpTypeCast.h"

#include <cmath>

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalarBinary.h"

using namespace MatrixAST;
using namespace ScalarOperators;

namespace MatrixOperators {

CDataType boolType() {
  CDataType dt;
  dt.set(CDataType::DataType_Bool, 8, true, false, -1);
  return dt;
}

namespace {

bool isIntKind(const CDataType &dt) {
  return dt.Type >= CDataType::DataType_Int && dt.Type <= CDataType::DataType_SizeT;
}

// The value converted to the result type: integers round as the language
// rounds and saturate; without a default rounding only integral values fold.
std::shared_ptr<CExpression> makeResult(const CPos &pos, double v, const CDataType &rt,
                                        ELanguage lang) {
  if (rt.Type == CDataType::DataType_Bool)
    return make_const(pos, (v != 0 || std::isnan(v)) ? 1.0 : 0.0, rt);
  if (rt.Type == CDataType::DataType_Float)
    return make_const(pos, rt.Bits == 32 ? double(float(v)) : v, rt);
  if (!isIntKind(rt))
    return nullptr;
  if (std::isnan(v))
    v = 0;
  std::optional<bool> round = isCastRound(lang, CastRound_Default);
  if (!round && v != std::trunc(v))
    return nullptr;
  v = round.value_or(false) ? myround(v) : mytrunc(v);
  double lo = rt.getMinMaxVal(false), hi = rt.getMinMaxVal(true);
  v = v < lo ? lo : v > hi ? hi : v;
  return make_const(pos, v, rt);
}

} // namespace

std::shared_ptr<CExpression> scalarEval(const CUnaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a, ELanguage lang) {
  if (!op->canEval() || !a->getDT().isValid())
    return nullptr;
  CDataType ta = a->getDT();
  CDataType rt = op->CalcDataType(pos, ta);
  if (rt.Type < CDataType::DataType_Undef)
    return nullptr;
  try {
    double x = a->getDouble();
    if (op->FuncInt && (isIntKind(ta) || !op->FuncDouble)) {
      if (!std::isfinite(x))
        return nullptr;
      return makeResult(pos, double(op->FuncInt(int64_t(x))), rt, lang);
    }
    return makeResult(pos, op->FuncDouble(x), rt, lang);
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<CExpression> scalarEval(const CBinaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a,
                                        std::shared_ptr<CConstantReal> b, ELanguage lang) {
  if (!op->canEval() || !a->getDT().isValid() || !b->getDT().isValid())
    return nullptr;
  CDataType ta = a->getDT(), tb = b->getDT();
  CDataType rt = op->CalcDataType(pos, ta, tb, lang);
  if (rt.Type < CDataType::DataType_Undef)
    return nullptr;
  try {
    double x = a->getDouble(), y = b->getDouble();
    if (op->FuncInt && ((isIntKind(ta) && isIntKind(tb)) || !op->FuncDouble)) {
      if (!std::isfinite(x) || !std::isfinite(y))
        return nullptr;
      return makeResult(pos, double(op->FuncInt(int64_t(x), int64_t(y))), rt, lang);
    }
    return makeResult(pos, op->FuncDouble(x, y), rt, lang);
  } catch (...) {
    return nullptr;
  }
}

bool isComplexConstant(const CExpression *) { return false; }

std::complex<double> complexConstantValue(const CExpression *e) {
  auto *c = dynamic_cast<const CConstantReal *>(e);
  QTV_ASSERT_NODE(c && "a constant operand", static_cast<const CNode *>(e));
  return {c->getDouble(), 0.0};
}

std::shared_ptr<CExpression> makeComplexConstant(const CPos &, double, double) { return nullptr; }

std::shared_ptr<CExpression> scalarEvalComplex(const CBinaryOp *, const CPos &, const CExpression *,
                                               const CExpression *, ELanguage) {
  return nullptr;
}

std::shared_ptr<CExpression> scalarEvalComplex(const CUnaryOp *, const CPos &, const CExpression *,
                                               ELanguage) {
  return nullptr;
}

std::shared_ptr<CExpression> constPropagateNode(std::shared_ptr<COperator> node, ELanguage lang) {
  std::shared_ptr<CExpression> slot = node;
  SConstPropagationOptions options(lang);
  node->Op->ConstPropagation(slot, node, options);
  return slot;
}

std::shared_ptr<COperator> makeop_typecast(const CPos &pos, std::shared_ptr<CExpression> a,
                                           CDataType dt, ECastRound round) {
  return makeop_typecast(pos, a, dt, int32_t(round));
}

std::shared_ptr<COperator> makeop_typecast(std::shared_ptr<CExpression> a, CDataType dt,
                                           ECastRound round) {
  return makeop_typecast(a->Pos, a, dt, round);
}

std::optional<std::pair<CDataType, ECastRound>> isop_typecast(const CExpression *e) {
  auto *n = dynamic_cast<const COperator *>(e);
  if (!n)
    return std::nullopt;
  auto *c = dynamic_cast<const COpTypeCast *>(n->Op.get());
  if (!c)
    return std::nullopt;
  return std::make_pair(c->Type, ECastRound(c->Rounding));
}

std::shared_ptr<CExpression> makeop_scalarize_check(std::shared_ptr<CExpression> a) { return a; }

std::shared_ptr<CExpression>
makeop_scalar_reducevec(const CPos &pos, CBinaryOp *op,
                        const std::vector<std::shared_ptr<CExpression>> &list) {
  QTV_ASSERT(!list.empty() && "the list must not be empty");
  if (list.size() == 1)
    return list.front();
  size_t half = list.size() / 2;
  std::vector<std::shared_ptr<CExpression>> l(list.begin(), list.begin() + half),
      r(list.begin() + half, list.end());
  return makeop_scalar_binary(pos, op, makeop_scalar_reducevec(pos, op, l),
                              makeop_scalar_reducevec(pos, op, r), Language_Unknown);
}

} // namespace MatrixOperators
