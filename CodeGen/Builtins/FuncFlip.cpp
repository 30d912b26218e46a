/*
 * Gives a flip the type, size and value range of its first operand, since reordering elements
 * changes none of them, then swaps the call for the flip operator. ConstPropagation does the swap
 * as soon as the second operand is a constant and otherwise returns false, leaving the node for
 * PostCalcSize.
 */
#include "CodeGen/Builtins/FuncFlip.h"

#include <cmath>

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpFlip.h"

using namespace MatrixAST;
using MatrixOperators::exp_ptr;

namespace {

// Replaces the node by the flip along the dimension that the constant `c`
// names; a value that is not a whole number from 1 to 128 names none.
void replace(const std::string &name, exp_ptr &slot, COperator *node,
             const std::shared_ptr<CConstantReal> &c) {
  double v = c->getDouble();
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(v >= 1 && v <= 128) || v != std::floor(v))
    MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, name, 2);
  // The source counts dimensions from 1 and the operator from 0: flip(a, 2) passes 1.
  slot = MatrixOperators::makeop_flip(node->Pos, node->Child[0].ptr(), dim_t(v - 1));
}

} // namespace

CDataType CFunc_Flip::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFunc_Flip::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange CFunc_Flip::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool CFunc_Flip::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                  const SConstPropagationOptions &) {
  auto c = get_constant(node->Child[1].ptr());
  if (!c)
    return false;
  replace(name, slot, node.get(), c);
  return true;
}

void CFunc_Flip::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &slot, COperator *node) {
  replace(name, slot, node, get_constant(GetParameterConst(1, node)));
}
