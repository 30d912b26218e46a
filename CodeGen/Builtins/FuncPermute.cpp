/*
 * Stands in for a dimension permutation until its order follows from constants, then hands the
 * work to the real permute operator. One class reads the order from its second operand, the other
 * derives it from which extents of its operand are 1. While the size phase runs, an empty order
 * means that nothing can be decided yet or that the order is invalid. PostCalcSize is the last
 * step: it either puts the permute operator into the slot or raises an error.
 */
#include "CodeGen/Builtins/FuncPermute.h"

#include <iostream>
#include <set>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpPermute.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

using namespace MatrixAST;
using MatrixOperators::exp_ptr;

namespace {
constexpr int64_t MaxDims = 128;
} // namespace

// Turns one-based entries into a zero-based order: [2 1 3] gives {1, 0, 2}. [1 3] gives an empty
// result because 3 exceeds the two entries, and [1 1] because 1 is repeated. A missing value gives
// the same empty result, so callers that must tell the cases apart ask hasVal themselves.
std::vector<dim_t> CFuncPermute::getPermute(CalcFormat::ICalcSize &calc, plain_ptr<COperator> op) {
  CExpression *arg = op->Child[1].get();
  if (!calc.hasVal(arg, false))
    return {};
  exp_ptr v = calc.getVal(arg, false);
  if (!v)
    return {};
  CSizeConstVec order = exp_to_constvector(v.get());
  std::vector<dim_t> r;
  std::set<int64_t> seen;
  for (int64_t e : order) {
    int64_t d = e - 1;
    // A repeated dimension is no permutation either.
    if (d < 0 || d >= int64_t(order.size()) || !seen.insert(d).second)
      return {};
    // Entries are already below the order's length here, so this can fire only for an order of
    // more than 128 entries.
    QTV_ASSERT_NODE(d < MaxDims, op.get());
    r.push_back(dim_t(d));
  }
  return r;
}

// A 2 x 1 x 3 operand gives {0, 2}. A 1 x 3 operand stays {0, 1}, because extents of 1 are dropped
// only when more than two dimensions remain after trimming.
std::vector<dim_t> CFuncSqueeze::getPermute(CalcFormat::ICalcSize &calc,
                                            plain_ptr<CExpression> operand, bool warn) {
  if (!calc.hasSize(operand))
    return {};
  CSizeIntervalVec iv = calc.getSize(operand).getConstInterval(false);
  QTV_ASSERT_NODE(int64_t(iv.size()) < MaxDims, operand.get());
  std::vector<tristate_t> singleton;
  for (size_t d = 0; d < iv.size(); ++d)
    singleton.push_back(iv.issingletondim_warn(warn, dim_t(d), operand, nullptr));
  // Trailing singleton dimensions go first.
  size_t n = iv.size();
  // Trimming stops at the first trailing extent that is surely not 1. One that may or may not be 1
  // makes the whole order undecidable, because the number of result dimensions would depend on it.
  while (n > 2) {
    const tristate_t &last = singleton[n - 1];
    if (!last)
      return {};
    if (!*last)
      break;
    --n;
  }
  std::vector<dim_t> r;
  if (n > 2) {
    for (size_t d = 0; d < n; ++d) {
      if (!singleton[d])
        return {};
      if (!*singleton[d])
        r.push_back(dim_t(d));
    }
  }
  if (r.empty())
    return {0, 1};
  // A single remaining dimension needs a partner to form a matrix: 1 x 1 x 3 leaves {2} and
  // returns {2, 0}, a 3 x 1 column.
  if (r.size() == 1)
    return {r[0], dim_t(r[0] == 0 ? 1 : 0)};
  return r;
}

// ---- permute ----

CDataType CFuncPermute::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFuncPermute::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  std::vector<dim_t> order = getPermute(calc, node);
  if (order.empty()) {
    // A known order that is no permutation stays wrong: later values of the
    // argument are the same constant or no constant at all.
    CExpression *arg = node->Child[1].get();
    // Only a value that is still missing during the lattice propagation gets past this test.
    if (calc.hasVal(arg, false) || !calc.isSCC())
      QTVError::Error.Raise(arg->Pos, ErrorInfo_Permute);
    // An order known only at run time still has its length: the result
    // keeps that many dimensions of open extent until the end of the size
    // phase names the call.
    if (calc.hasSize(arg)) {
      CSizeConstVec c = calc.getSize(arg).getConstDimension();
      if (!c.empty() && c.getNumElements() >= 2 && c.getNumElements() < MaxDims) {
        calc.ref().setConstRangeDimension(CSizeIntervalVec(size_t(c.getNumElements())));
        return;
      }
    }
    calc.RaiseError();
    return;
  }
  MatrixOperators::makeop_permute(order)->CalcSize(node, calc);
}

// Reordering moves elements without changing them, so the operand's range holds for the result.
CValRange CFuncPermute::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool CFuncPermute::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    const SConstPropagationOptions &options) {
  CalcFormat::ICalcSize_InPlace calc(options.Function, node, 0, std::cerr);
  std::vector<dim_t> order = getPermute(calc, node.get());
  // No error is raised here: the node stays in place, and PostCalcSize reports an order that is
  // still missing.
  if (order.empty())
    return false;
  return MatrixOperators::makeop_permute(order)->ConstPropagation(slot, node, options);
}

void CFuncPermute::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  CalcFormat::ICalcSize_InPlace calc(
      f, std::static_pointer_cast<CExpression>(node->shared_from_this()), 0, std::cerr);
  std::vector<dim_t> order = getPermute(calc, node);
  dim_t n = node->Child[0]->getSize().getConstNDim(false);
  // An order may name more dimensions than the operand has, but not fewer: [2 1] on a 2 x 3 x 4
  // operand would leave the third dimension without a place.
  if (order.empty() || dim_t(order.size()) < n)
    QTVError::Error.Raise(node->Child[1]->Pos, ErrorInfo_Permute);
  slot = MatrixOperators::makeop_permute(node->Pos, node->Child[0].ptr(), order);
}

unsigned CFuncPermute::LoopifyExpComplexityOp(COperator *) { return 0; }

// ---- squeeze ----

CDataType CFuncSqueeze::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFuncSqueeze::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CExpression *a = node->Child[0].get();
  std::vector<dim_t> order = getPermute(calc, a, false);
  if (order.empty()) {
    calc.RaiseError();
    return;
  }
  MatrixOperators::makeop_permute(order)->CalcSize(node, calc);
}

CValRange CFuncSqueeze::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool CFuncSqueeze::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    const SConstPropagationOptions &options) {
  CalcFormat::ICalcSize_InPlace calc(options.Function, node, 0, std::cerr);
  std::vector<dim_t> order = getPermute(calc, node->Child[0].get(), false);
  if (order.empty())
    return false;
  return MatrixOperators::makeop_permute(order)->ConstPropagation(slot, node, options);
}

void CFuncSqueeze::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  CalcFormat::ICalcSize_InPlace calc(
      f, std::static_pointer_cast<CExpression>(node->shared_from_this()), 0, std::cerr);
  // Only this call asks for warnings; the queries made during propagation pass false and stay
  // silent.
  Order = getPermute(calc, node->Child[0].get(), true);
  if (Order.empty())
    MatrixFunc::RaiseError_ParamInvalid(node->Child[0]->Pos, OpName, 1);
  slot = MatrixOperators::makeop_permute(node->Pos, node->Child[0].ptr(), Order);
}

unsigned CFuncSqueeze::LoopifyExpComplexityOp(COperator *) { return 0; }
