/*
 * Types, sizes and lowers a call that reads its operand's elements under new extents. The extents
 * come either from one size vector or from separate arguments, and CalcSize and LoopifySize both
 * tell the forms apart by a child count of 2. PostCalcSize then compares the element counts of
 * operand and result and raises an error where they cannot agree. Loopify turns the result's
 * indices into one linear position and that position into operand indices, with a clamp where
 * equal counts are not proven.
 */
#include "CodeGen/Builtins/FuncReshape.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

CDataType sizeType() { return CDataType().setSizeType(); }

// An empty matrix among separate extents is MATLAB's placeholder for the
// extent that makes the count fit, which a fixed-size result cannot take.
bool isPlaceholder(CalcFormat::ICalcFormat &calc, CExpression *arg) {
  // An argument whose size is not known yet does not count as a placeholder.
  if (!calc.hasSize(arg))
    return false;
  const CSize &s = calc.getSize(arg);
  if (s.isScalar())
    return false;
  // An empty vector means no constant size is at hand, which differs from a constant size with
  // zero elements; just the latter is a placeholder.
  CSizeConstVec c = s.getConstDimension();
  return !c.empty() && c.getNumElements() == 0;
}

// The number of elements between the interval bounds, with `upper` the
// largest; saturates at the unbounded maximum.
int64_t countOf(const CSizeIntervalVec &iv, bool upper) {
  // The product is formed in double so that large extents cannot overflow int64_t before the
  // saturation test. Extents of 2..3 and 4..4 give 8 for the lower bound and 12 for the upper. An
  // empty vector would give 1, so callers test for that first.
  double n = 1;
  for (const auto &e : iv)
    n *= double(upper ? e.Max : e.Min);
  return n >= 9223372036854775807.0 ? CSizeInterval::Unbounded : int64_t(n);
}

// Chains the extents from the left, so a, b, c become (a * b) * c; an empty list gives the
// constant 1.
exp_ptr product(const CPos &pos, exp_list extents) {
  exp_ptr r = extents.empty() ? make_constsize(pos, 1) : extents[0];
  for (size_t i = 1; i < extents.size(); ++i)
    r = MatrixOperators::makeop_scalar_binary(pos, SO::Mul, r, extents[i], Language_Unknown);
  return r;
}

} // namespace

CDataType CFunc_Reshape::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFunc_Reshape::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CSizeIntervalVec dims;
  if (node->Child.size() == 2) {
    dims = CalcFormat::getSizeIntervalVecFromExp(node->Child[1].get(), calc);
  } else {
    // Child 0 is the operand, so extent i - 1 of the result comes from child i.
    for (size_t i = 1; i < node->Child.size(); ++i) {
      CExpression *arg = node->Child[i].get();
      if (isPlaceholder(calc, arg))
        MatrixFunc::RaiseError_ParamInvalid(arg->Pos, name, 2);
      dims.push_back(argumentExtent(calc, arg, name, i));
    }
  }
  // With no extents to go by, the result size is left unset.
  if (dims.empty())
    return;
  // Negative extents count as zero: -3..5 becomes 0..5, and -2..-1 becomes 0..0.
  for (auto &d : dims)
    if (d.Min < 0)
      d.set(0, std::max<int64_t>(d.Max, 0));
  // The constant form is used just when each extent has a constant; a single ranged extent sends
  // the whole size to the range form.
  CSizeConstVec c = dims.getConstVec();
  if (c.size() == dims.size())
    calc.ref().setConstDimension(c);
  else
    calc.ref().setConstRangeDimension(dims);
}

// Reshaping moves elements but leaves their values alone, so the operand's range holds for the
// result.
CValRange CFunc_Reshape::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool CFunc_Reshape::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                     const SConstPropagationOptions &) {
  return false;
}

// Overlapping count ranges pass here and are left to the clamp in Loopify. For a 2x3 operand, a
// 4x2 result has 8 elements against 6 and raises the error, while 0..5 by 2 spans 0..10, which
// includes 6, and passes.
void CFunc_Reshape::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  const CSize &in = node->Child[0]->getSize();
  const CSize &out = node->getSize();
  if (in.Type == CSize::SizeType_Unknown || out.Type == CSize::SizeType_Unknown)
    return;
  CSizeIntervalVec a = in.getConstInterval(false), r = out.getConstInterval(false);
  if (a.empty() || r.empty())
    return;
  // Provably different: the ranges of the two counts do not meet.
  if (countOf(r, false) > countOf(a, true) || countOf(r, true) < countOf(a, false))
    MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, name, 2);
}

exp_ptr CFunc_Reshape::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                   ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(dim >= 0 && "dim >= 0", node.get());
  // A separate extent is a scalar, read at (0, 0). For a size vector the second index becomes
  // `dim`, so [4 5 6] with dim 2 yields 6.
  exp_list at = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  exp_ptr arg;
  if (node->Child.size() == 2) {
    arg = node->Child[1].ptr();
    at[1] = make_constsize(CPos(), dim);
  } else {
    // Dimensions past the last extent given have extent 1.
    if (size_t(dim) + 1 >= node->Child.size())
      return make_constsize(node->Pos, 1);
    arg = node->Child[size_t(dim) + 1].ptr();
  }
  return make_sizecast(callback.Loopify(at, MatrixAST::clone(arg)));
}

void CFunc_Reshape::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                            std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  const CPos &pos = node->Pos;
  exp_ptr a = node->Child[0].ptr();
  // Holds the linear position, so that it is computed once though several operand indices may be
  // derived from it.
  auto idx = f->getNewLocalVariableScalar(pos, "idx", sizeType(), {});
  for (auto &i : indices)
    i = make_sizecast(i);
  // In column-major order, (1, 2) of a 2x3 result is position 1 + 2 * 2 = 5, which in a 3x2
  // operand is (2, 1).
  exp_ptr lin = callback.Index2Subscription(indices, node);
  // Where the counts are not provably equal a position past the operand's
  // last element reads its last one instead of memory beyond it.
  CSizeIntervalVec in = a->getSize().getConstInterval(false),
                   out = node->getSize().getConstInterval(false);
  exp_ptr count;
  // The largest possible result is compared with the smallest possible operand: 10 against 6 needs
  // the guard, 6 against 6 does not.
  const bool guarded = in.empty() || out.empty() || countOf(out, true) > countOf(in, false);
  if (guarded) {
    exp_list extents;
    // At least two extents enter the product, even when getConstNDim gives a smaller number.
    const dim_t n = std::max<dim_t>(2, a->getSize().getConstNDim(false));
    for (dim_t d = 0; d < n; ++d)
      extents.push_back(callback.LoopifySize(a, d));
    count = product(pos, extents);
    // `count` is cloned because the test for an empty operand below uses the original expression
    // again.
    exp_ptr last = MatrixOperators::makeop_scalar_binary(pos, SO::Sub, MatrixAST::clone(count),
                                                         make_constsize(pos, 1), Language_Unknown);
    // With 6 operand elements, position 8 becomes min(8, 5) = 5.
    lin = MatrixOperators::makeop_scalar_binary(pos, SO::Min, lin, last, Language_Unknown);
  }
  auto body = make_assignstatement(pos, idx, lin);
  exp_list sub = callback.Subscription2Index(make_node<CVariableRef>(pos, idx, UseDef_Use), a);
  exp_ptr el = callback.Loopify(sub, a);
  // The child takes the plain element read, before the test for an empty operand is wrapped around
  // it.
  node->Child[0] = el;
  // An operand that may be empty has no last element to read.
  if (guarded && (in.empty() || countOf(in, false) == 0))
    el = MatrixOperators::makeop_scalar_inlineif(
        pos,
        MatrixOperators::makeop_scalar_binary(pos, SO::Equal, count, make_constsize(pos, 0),
                                              Language_Unknown),
        make_const(pos, 0, node->getDT()), el);
  // The lambda's value is the element, and its one statement assigns `idx`, which the element's
  // indices read.
  auto l = make_node<CLambdaExpr>(pos, el);
  l->Stmts->Statements.push_back(body);
  // One evaluation yields one element, whatever the extents of the node being replaced.
  l->getSize().setType(CSize::SizeType_Scalar);
  slot = l;
}

unsigned CFunc_Reshape::LoopifyExpComplexityOp(COperator *) { return 6; }
