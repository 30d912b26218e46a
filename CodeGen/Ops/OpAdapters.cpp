#include "CodeGen/Ops/OpAdapters.h"

#include <cmath>

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Types/Calc.h"

#include <iostream>

using namespace MatrixAST;
using namespace ScalarOperators;

namespace MatrixOperators {

CDataType boolType() {
  CDataType dt;
  dt.set(CDataType::DataType_Bool, 8, true, false, -1);
  return dt;
}

std::shared_ptr<CExpression> scalarEval(const CUnaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a, ELanguage lang) {
  return op->Eval(pos, a, lang);
}

std::shared_ptr<CExpression> scalarEval(const CBinaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a,
                                        std::shared_ptr<CConstantReal> b, ELanguage lang) {
  return op->Eval(pos, a, b, lang);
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

bool constPropagationByValue(std::shared_ptr<CExpression> &slot, std::shared_ptr<COperator> node,
                             const SConstPropagationOptions &options) {
  CalcFormat::ICalcVal_InPlace calc(options.Function, slot, options.DebugLevel, std::cerr);
  node->Op->CalcVal(node.get(), calc);
  if (!calc.Result)
    return false;
  slot = calc.Result;
  return true;
}

} // namespace MatrixOperators

namespace CalcFormat {

void CalcDataTypeInPlace(std::shared_ptr<CExpression> e, std::shared_ptr<CFunction>) {
  auto n = std::dynamic_pointer_cast<COperator>(e);
  if (!n || !n->Op)
    return;
  for (auto &c : n->Child)
    if (!c->getDT().isValid())
      return;
  n->getDT() = n->Op->CalcDataType(n.get(), Language_Unknown);
}

void CalcValRange_Post(plain_ptr<CExpression>, ICalcValRange &) {}

} // namespace CalcFormat
