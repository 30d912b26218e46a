/*
 * Replaces a rotation by quarter turns with flips and a transpose, so no rotation is left to lower
 * afterwards. CalcSize derives the size from the number of turns, falling back to a range that
 * covers both orientations while the count is unknown. PostCalcSize then needs a constant count
 * and builds the replacement. Both reduce the count through turnsOf, which keeps size and
 * replacement in step.
 */
#include "CodeGen/Builtins/FuncRot90.h"

#include <cmath>

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpFlip.h"
#include "CodeGen/Ops/OpPermute.h"

using namespace MatrixAST;
using MatrixOperators::exp_ptr;

namespace {

// The quarter turns that the constant count `c` gives, modulo 4; a count
// that is not a whole number turns by no defined amount.
int turnsOf(const std::string &name, COperator *node, const std::shared_ptr<CConstantReal> &c) {
  double v = c->getDouble();
  // Rejected before fmod, since the remainder of an infinity is NaN and has no int value.
  if (!std::isfinite(v) || v != std::floor(v))
    MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, name, 2);
  // fmod keeps the sign of its first argument: -1 stays -1 and is lifted to 3, while 5 gives 1.
  double r = std::fmod(v, 4.0);
  if (r < 0)
    r += 4.0;
  return int(r);
}

// Exchanges the first two dimensions and keeps the others.
exp_ptr transposeOf(const CPos &pos, exp_ptr a) {
  dim_t n = a->getSize().getConstNDim(false);
  if (n <= 2)
    return MatrixOperators::makeop_transpose(pos, a);
  // For three dimensions the order is {1, 0, 2}.
  std::vector<dim_t> order = {1, 0};
  for (dim_t d = 2; d < n; ++d)
    order.push_back(d);
  return MatrixOperators::makeop_permute(pos, a, order);
}

} // namespace

// A missing count means one turn.
std::optional<int> CFunc_Rot90::getTurns(COperator *node, CalcFormat::ICalcFormat &calc) {
  if (node->Child.size() < 2)
    return 1;
  CExpression *k = node->Child[1].get();
  if (!calc.hasVal(k, false))
    return std::nullopt;
  auto c = get_constant(calc.getVal(k, false));
  if (!c)
    return std::nullopt;
  return turnsOf(name, node, c);
}

CDataType CFunc_Rot90::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFunc_Rot90::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  auto k = getTurns(node, calc);
  if (!k && !calc.isSCC())
    GetParameterConst(1, node);
  CExpression *a = node->Child[0].get();
  if (!calc.hasSize(a)) {
    calc.SCCRecalcBottom();
    return;
  }
  if (!k) {
    // Until the count is known either turn may come: the first two extents
    // cover both, so that the end of the size phase names the count.
    CSizeIntervalVec iv = calc.getSize(a).getConstInterval(false);
    if (iv.size() < 2) {
      calc.RaiseError();
      return;
    }
    CSizeInterval hull;
    // A 2x5 operand gives 2..5 for both extents, which holds for 2x5 and 5x2 alike.
    hull.set(std::min(iv[0].Min, iv[1].Min), std::max(iv[0].Max, iv[1].Max));
    iv[0] = iv[1] = hull;
    calc.ref().setConstRangeDimension(iv);
    return;
  }
  // Zero or two turns leave the extents as they are; odd turns swap the first two, so 2x5 becomes
  // 5x2.
  if (*k % 2 == 0) {
    calc.copy(a);
    return;
  }
  CSizeIntervalVec iv = calc.getSize(a).getConstInterval(false);
  if (iv.size() < 2)
    return;
  std::swap(iv[0], iv[1]);
  CSizeConstVec cv = iv.getConstVec();
  if (cv.size() == iv.size())
    calc.ref().setConstDimension(cv);
  else
    calc.ref().setConstRangeDimension(iv);
}

CValRange CFunc_Rot90::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

void CFunc_Rot90::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &slot, COperator *node) {
  int k =
      node->Child.size() < 2 ? 1 : turnsOf(name, node, get_constant(GetParameterConst(1, node)));
  const CPos &pos = node->Pos;
  exp_ptr a = node->Child[0].ptr();
  switch (k) {
  case 0:
    slot = a;
    return;
  case 1:
    // [1 2; 3 4] transposes to [1 3; 2 4], and flipping the rows gives [2 4; 1 3], one
    // counterclockwise turn.
    slot = MatrixOperators::makeop_flip(pos, transposeOf(pos, a), 0);
    return;
  case 2:
    // Flipping both dimensions gives [4 3; 2 1] without a transpose.
    slot = MatrixOperators::makeop_flip(pos, MatrixOperators::makeop_flip(pos, a, 0), 1);
    return;
  default:
    // Three turns flip the transpose's columns instead, giving [3 1; 4 2].
    slot = MatrixOperators::makeop_flip(pos, transposeOf(pos, a), 1);
    return;
  }
}
