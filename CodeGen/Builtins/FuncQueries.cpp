/*
 * Answers questions about an operand's extents, dimension count and data type, as constants where
 * the compiler can decide them and otherwise, for the size queries, as scalar expressions over the
 * extents. During propagation CalcVal or ConstPropagation tries to fold a call from what is known
 * so far. PostCalcSize is the last point at which a type query or a dimension argument can be
 * settled. Size queries that remain are lowered by Loopify, which asks the callback for extents
 * and does not read the operand's elements. Two further operators choose a reduction dimension and
 * rewrite a selection along one dimension into an ordinary array access.
 */
#include "CodeGen/Builtins/FuncQueries.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/DiagnosticReport.h"
#include "CodeGen/IR/ConstPropagationOptions.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

CDataType doubleType() { return CDataType::makeDouble(); }

// Outside the lattice propagation an operand with side effects must still
// run, so its query cannot be folded away.
bool mayFold(COperator *node, CalcFormat::ICalcFormat &calc) {
  return calc.isSCC() || getSideEffects(node->Child[0].get()) == SideEffects_No;
}

CDataType boolType() { return CDataType().set(CDataType::DataType_Bool, 0, false, false, -1); }

exp_ptr selfOf(COperator *node) {
  return std::static_pointer_cast<CExpression>(node->shared_from_this());
}

exp_ptr boolValue(const CPos &pos, bool v) {
  auto m = make_matrix(make_const(pos, int64_t(v ? 1 : 0), boolType()));
  m->Pos = pos;
  return m;
}

exp_ptr doubleValue(const CPos &pos, double v) {
  auto m = make_matrix(make_constdbl(pos, v));
  m->Pos = pos;
  return m;
}

CSizeInterval interval(int64_t lo, int64_t up) {
  CSizeInterval r;
  r.set(lo, up);
  return r;
}

// The extents known of a size, a scalar as 1 x 1; empty when none are.
CSizeIntervalVec knownExtents(const CSize &s) {
  if (s.isScalar())
    return {interval(1, 1), interval(1, 1)};
  if (!s.hasConstPartialInterval())
    return {};
  return s.getConstInterval(false);
}

// Whether the extent is v: decided when the interval is v alone or lies
// beside it.
tristate_t extentIs(const CSizeInterval &e, int64_t v) {
  // Against 1, the interval 1 to 1 gives true, 2 to 5 gives false and 1 to 5 gives no answer.
  // Callers compare the result with == true or == false, so that an undecided extent is not taken
  // for either.
  if (e.Min == v && e.Max == v)
    return true;
  if (v < e.Min || v > e.Max)
    return false;
  return std::nullopt;
}

// The zero-based dimension that a dimension argument's value names: a whole
// number from 1 to 128.
std::optional<dim_t> dimensionOf(double v) {
  // The comparison is written in negated form so that NaN fails it too, and it comes before the
  // conversion to an integer. 3 gives dimension 2; 0, 2.5 and 129 give nothing.
  if (!(v >= 1 && v <= 128) || v != std::floor(v))
    return std::nullopt;
  return dim_t(v - 1);
}

std::shared_ptr<CConstantReal> constantOf(COperator *node, size_t index,
                                          CalcFormat::ICalcFormat &calc) {
  // Null stands both for a value that is not known and for one that is no constant. With a
  // non-null result a caller can tell a wrong constant from an argument known only at run time, as
  // CFunc_Size::PostCalcSize does.
  auto v = calc.getValRef(node->Child[index].get(), false);
  return v ? get_constant(v) : nullptr;
}

// A character row constant.
exp_ptr charRow(const CPos &pos, const std::string &text) {
  std::vector<exp_ptr> chars;
  for (char c : text)
    chars.push_back(make_node<CConstantChar>(c));
  return make_node<CMatrixData>(pos, chars,
                                CDataType().set(CDataType::DataType_Char, -1, false, false, -1));
}

// The class queries take a weak-typed value for the double it is shown as.
CDataType queriedType(const CDataType &t) {
  if (t.Type != CDataType::DataType_Weak)
    return t;
  CDataType d = CDataType::makeDouble();
  // The complex flag is carried over, because a query may test it separately from the type.
  d.Complex = t.Complex;
  return d;
}

dim_t constNDim(COperator *node) {
  dim_t n = node->Child[0]->getSize().getConstNDim(true);
  // Lowering writes one expression per dimension, so the number of dimensions has to be fixed by
  // then.
  QTV_ASSERT_NODE(n >= 0 && n < 128 && "dim < 128", node);
  return n;
}

// The extents "size" reports of a size with n dimensions: a trailing extent
// known to be 1 past the second is none (zeros(2, 3, 1) is 2 x 3), as
// "ndims" counts.
dim_t reportedNDim(const CSize &s, dim_t n) {
  // The loop ends at the first extent, counted from the back, that is not the constant 1: 2 x 3 x
  // 1 x 1 reports 2 and 2 x 1 x 3 reports 3. An extent known only at run time is kept even if it
  // may turn out to be 1, since the length of the size vector must be fixed at compile time.
  while (n > 2) {
    auto d = s.getDim(n - 1);
    auto c = d && is_constant(d) ? get_constant(d) : nullptr;
    if (!c || c->getInt64() != 1)
      break;
    --n;
  }
  return n;
}

} // namespace

// ---- size ----

void CFunc_Size::Init(COperator *node) {
  CFunc::Init(node);
  QTV_ASSERT_NODE((node->Child.size() == 1 || node->Child.size() == 2) && "false", node);
  // Flag separates the form with a dimension argument, which gives one number, from the form that
  // gives the whole vector. The later methods branch on it, so Init has to run before them.
  Flag = node->Child.size() == 2;
}

CDataType CFunc_Size::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return doubleType();
}

void CFunc_Size::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  if (Flag) {
    calc.ref().setConstDimension(1, 1);
    return;
  }
  dim_t n = calc.getNDim(node->Child[0].get());
  if (n < 0)
    return calc.RaiseError();
  // The trimmed count must agree with the one that CalcVal and Loopify use, or the vector would
  // not have the 1 x n shape announced here. Without a size only the plain dimension count is
  // available.
  if (calc.hasSize(node->Child[0].get()))
    n = reportedNDim(calc.getSize(node->Child[0].get()), n);
  calc.ref().setConstDimension(1, n);
}

// The result has four meanings: -1 when the call has no dimension argument, AllElements for the
// product of the extents, a zero-based dimension, or nothing when the argument is unknown or names
// no dimension. size(x, 2) gives 1.
std::optional<dim_t> CFunc_Size::getSizeDim(COperator *node, CalcFormat::ICalcFormat &calc) {
  if (!Flag)
    return dim_t(-1);
  auto c = constantOf(node, 1, calc);
  if (!c)
    return std::nullopt;
  // Scilab names the dimension by a letter: "r" rows, "c" columns, "*" all
  // elements. A character is never a dimension number.
  if (dyn_cast<CConstantChar>(c.get())) {
    // Characters must leave the function inside this branch. Their codes would pass dimensionOf:
    // 'c' has the code 99 and would otherwise select the 99th dimension.
    if (!Scilab)
      return std::nullopt;
    switch (int(c->getDouble())) {
    case 'r':
      return dim_t(0);
    case 'c':
      return dim_t(1);
    case '*':
      return AllElements;
    default:
      return std::nullopt;
    }
  }
  return dimensionOf(c->getDouble());
}

CValRange CFunc_Size::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  if (!Flag) {
    // The whole size vector holds the extents it reports: their hull bounds
    // a shape built from it (ones(size(p))) where they are known only when
    // the program runs.
    CExpression *x = node->Child[0].get();
    CValRange r;
    if (calc.getSize(x).isScalar()) {
      r.setInterval(1, 1);
      return r;
    }
    auto iv = calc.getSize(x).getConstInterval(false);
    const size_t n = size_t(reportedNDim(calc.getSize(x), dim_t(iv.size())));
    // With no extents there is no first interval to start the hull from, so the range stays
    // unrestricted. The second test keeps the loop inside iv.
    if (n == 0 || n > iv.size())
      return CValRange();
    // Extents of 2 and 3 to 7 give the range 2 to 7, which holds for whichever element of the
    // vector is read.
    for (size_t i = 0; i < n; ++i) {
      const CSizeInterval &d = iv[i];
      CValRange e;
      // Unbounded is a marker and no extent, so it is replaced by infinity before it can enter the
      // range as a number.
      const double hi = d.Max == CSizeInterval::Unbounded ? std::numeric_limits<double>::infinity()
                                                          : double(d.Max);
      e.setInterval(double(d.Min), hi);
      if (i == 0)
        r = e;
      else
        r.merge(e);
    }
    return r;
  }
  auto d = getSizeDim(node, calc);
  if (!d)
    return CValRange();
  if (*d == AllElements)
    CalcFormat::CalcValRange_ReduceSize(node->Child[0].get(), SO::Mul, calc);
  else
    CalcFormat::CalcValRange_SizeDim(node->Child[0].get(), int(*d), calc);
  return calc.ref();
}

bool CFunc_Size::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  calc.SCCRecalcBottom();
  if (!mayFold(node, calc))
    return true;
  CExpression *x = node->Child[0].get();
  if (Flag) {
    // AllElements is tested before the sign, so that its value is never passed on as a dimension
    // index.
    if (auto d = getSizeDim(node, calc); d && *d == AllElements)
      CalcFormat::CalcVal_ReduceSize(x, SO::Mul, calc);
    else if (d && *d >= 0)
      CalcFormat::CalcVal_SizeDim(x, int(*d), calc);
    return true;
  }
  if (!calc.hasSize(x))
    return true;
  const CSize &s = calc.getSize(x);
  if (s.Type == CSize::SizeType_Unknown || s.Type == CSize::SizeType_NDim)
    return true;
  exp_ptr row = s.getExp();
  const dim_t n = s.getConstNDim();
  const dim_t reported = reportedNDim(s, n);
  if (auto m = dyn_pointer_cast<CMatrixData>(row); m && reported < n) {
    // The row may be the size's own expression: its extents are copied.
    std::vector<exp_ptr> kept;
    // For 2 x 3 x 1, n is 3 and reported is 2, so the new row is [2 3] and fits the 1 x 2 size
    // from CalcSize.
    for (dim_t i = 0; i < reported; ++i)
      kept.push_back(MatrixAST::clone(m->Data[size_t(i)].ptr()));
    row = make_node<CMatrixData>(m->Pos, kept, m->getDT());
  }
  // In mode 0 only a constant row is accepted as the value; other modes also take a row of
  // expressions. The clone keeps the result apart from the expression that the operand's size may
  // still hold.
  if (row && (calc.Mode != 0 || is_constant(row)))
    calc.ref() = make_sizecastopt(MatrixAST::clone(row));
  return true;
}

// Only the size of operand 0 matters, so its value can be ignored. The dimension argument must
// still be propagated, because getSizeDim needs its constant.
bool CFunc_Size::ConstPropagation_IgnoreChild(size_t index) { return index == 0; }

void CFunc_Size::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &, COperator *node) {
  if (!Flag)
    return;
  CalcFormat::ICalcSize_InPlace calc(
      f, std::static_pointer_cast<CExpression>(node->shared_from_this()), 0, std::cerr);
  auto d = getSizeDim(node, calc);
  if (!d) {
    // A constant that names no dimension is the argument's fault.
    if (constantOf(node, 1, calc))
      MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, OpName, 2);
    MatrixFunc::RaiseError_ParamConst(node->Child[1]->Pos, OpName, 2);
  }
  // Loopify has no calculation object to evaluate the argument with and reads Dim instead, so this
  // step has to come first for calls with a dimension argument.
  Dim = *d;
}

void CFunc_Size::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                         std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  if (Flag && Dim == AllElements) {
    std::vector<exp_ptr> extents;
    // At least two extents are multiplied, even when the operand's size counts fewer dimensions.
    for (dim_t i = 0; i < std::max<dim_t>(constNDim(node.get()), 2); ++i)
      extents.push_back(callback.LoopifySize(x, i));
    slot = make_sizecastopt(MatrixOperators::makeop_scalar_reducevec(node->Pos, SO::Mul, extents));
    return;
  }
  if (Flag) {
    QTV_ASSERT_NODE(Dim < 128 && "dim < 128", node.get());
    slot = make_sizecastopt(callback.LoopifySize(x, Dim));
    return;
  }
  std::vector<exp_ptr> extents;
  // This repeats the count used by CalcSize, so that the lowered row has the announced length. The
  // row has one element per reported dimension, and the callback then picks the one that the
  // indices ask for.
  const dim_t n = reportedNDim(x->getSize(), constNDim(node.get()));
  for (dim_t i = 0; i < n; ++i)
    extents.push_back(make_sizecastopt(callback.LoopifySize(x, i)));
  auto row = make_node<CMatrixData>(node->Pos, extents, doubleType());
  slot = callback.Loopify(indices, row);
}

unsigned CFunc_Size::LoopifyExpComplexityOp(COperator *) { return 0; }

// Zero, because the lowered code uses the operand's extents and never computes its elements.
int CFunc_Size::Loopify_GetChildExecCount(size_t) { return 0; }

// ---- length, numel ----

CDataType CFunc_ReduceSize::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return doubleType();
}

void CFunc_ReduceSize::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

namespace {

// MATLAB's length: 0 when an extent may be 0 (true), the largest extent
// when none can be (false).
tristate_t lengthMayBeZero(const CSizeIntervalVec &iv) {
  // Extents of 0 and 1 to 5 give true, since one dimension is surely empty. 0 to 4 with 2 gives no
  // answer, and 1 to 4 with 2 gives false. A sure zero ends the search at once, even after an
  // undecided extent.
  bool open = false;
  for (auto &e : iv) {
    if (e.Max == 0)
      return true;
    if (e.Min == 0)
      open = true;
  }
  if (open)
    return std::nullopt;
  return false;
}

} // namespace

CValRange CFunc_ReduceSize::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *x = node->Child[0].get();
  CalcFormat::CalcValRange_ReduceSize(x, Op, calc);
  // The range of the largest extent misses the empty case: for 0 to 4 by 2 the maximum lies
  // between 2 and 4, yet length is 0 when the first extent is 0. The comparison with false covers
  // both a sure and a possible zero, and the lower bound then drops to 0.
  if (Op == SO::Max && calc.hasSize(x) && lengthMayBeZero(knownExtents(calc.getSize(x))) != false)
    calc.ref().Lower = std::min(calc.ref().Lower, 0.0);
  return calc.ref();
}

bool CFunc_ReduceSize::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  if (!mayFold(node, calc))
    return true;
  CExpression *x = node->Child[0].get();
  if (Op == SO::Max) {
    // The largest extent holds only without an empty dimension.
    if (!calc.hasSize(x))
      return true;
    auto iv = knownExtents(calc.getSize(x));
    // Without known extents the question counts as undecided, because lengthMayBeZero finds no
    // zero in an empty vector and would answer false.
    auto zero = iv.empty() ? std::nullopt : lengthMayBeZero(iv);
    if (zero == true)
      calc.ref() = doubleValue(node->Pos, 0);
    // This leaves both when the value 0 has just been set and when emptiness is undecided. Only a
    // shape without any zero extent goes on to the plain maximum.
    if (zero != false)
      return true;
  }
  CalcFormat::CalcVal_ReduceSize(x, Op, calc);
  // Constant extents give a scalar expression; the call's value is a
  // 1 x 1 matrix, as that of "size" with a dimension is.
  exp_ptr &v = calc.ref();
  if (v &&
      (std::dynamic_pointer_cast<CConstantReal>(v) || MatrixOperators::isop_scalar_binary(v.get())))
    v = make_matrix(v);
  return true;
}

bool CFunc_ReduceSize::ConstPropagation_IgnoreChild(size_t) { return true; }

void CFunc_ReduceSize::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void CFunc_ReduceSize::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &,
                               std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  dim_t n = std::max<dim_t>(constNDim(node.get()), 2);
  if (Op != SO::Max) {
    std::vector<exp_ptr> extents;
    for (dim_t i = 0; i < n; ++i)
      extents.push_back(callback.LoopifySize(x, i));
    slot = make_sizecastopt(MatrixOperators::makeop_scalar_reducevec(pos, Op, extents));
    return;
  }
  // The largest extent, compared as doubles, times "no extent is 0".
  std::vector<exp_ptr> extents, nonzero;
  for (dim_t i = 0; i < n; ++i) {
    exp_ptr e = callback.LoopifySize(x, i);
    // The extent is used twice, once in this test and once in the maximum, so the test works on
    // its own clone.
    nonzero.push_back(MatrixOperators::makeop_scalar_binary(
        pos, SO::NotEqual, MatrixAST::clone(e), make_constsize(pos, 0), Language_Unknown));
    extents.push_back(make_sizecastopt(e));
  }
  exp_ptr largest = MatrixOperators::makeop_scalar_reducevec(pos, SO::Max, extents);
  exp_ptr any =
      MatrixOperators::makeop_scalar_reducevec(pos, SO::LogicalAndSC, nonzero, 1, boolType());
  // The conjunction becomes 1 or 0 and acts as a switch: 3 x 5 gives 5 * 1 = 5, while 0 x 5 gives
  // 5 * 0 = 0, as length requires for an empty operand.
  slot = MatrixOperators::makeop_scalar_binary(pos, SO::Mul, largest, make_sizecastopt(any),
                                               Language_Unknown);
}

unsigned CFunc_ReduceSize::LoopifyExpComplexityOp(COperator *) { return 0; }

int CFunc_ReduceSize::Loopify_GetChildExecCount(size_t) { return 0; }

// ---- ndims ----

namespace {

// The number of dimensions without trailing extents of 1, at least 2;
// nothing while a trailing extent may or may not be 1.
std::optional<int64_t> ndimsOf(const CSize &s) {
  auto iv = knownExtents(s);
  if (iv.empty())
    return std::nullopt;
  size_t n = iv.size();
  // 2 x 3 x 1 counts down to 2, and a third extent of 2 to 4 keeps 3. A third extent of 1 to 4
  // ends the loop undecided, and the test after it then returns nothing. That differs from
  // reportedNDim, which keeps such a dimension.
  while (n > 2 && extentIs(iv[n - 1], 1) == true)
    --n;
  if (n > 2 && extentIs(iv[n - 1], 1) != false)
    return std::nullopt;
  return int64_t(std::max<size_t>(n, 2));
}

} // namespace

CDataType CFunc_NDim::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return doubleType();
}

void CFunc_NDim::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_NDim::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  dim_t n = calc.getNDim(node->Child[0].get());
  CValRange r;
  // The dimension count is only an upper bound, since trailing extents may turn out to be 1. A
  // known count of 4 gives 2 to 4, a count below 2 gives exactly 2, and an unknown one gives 2 to
  // 128.
  r.setInterval(2, n < 2 ? (n < 0 ? 128 : 2) : double(n));
  return r;
}

bool CFunc_NDim::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  calc.SCCRecalcBottom();
  if (!mayFold(node, calc))
    return true;
  CExpression *x = node->Child[0].get();
  if (!calc.hasSize(x))
    return true;
  // When a trailing extent is undecided no value is set, and Loopify produces code that counts at
  // run time.
  if (auto n = ndimsOf(calc.getSize(x)))
    calc.ref() = doubleValue(node->Pos, double(*n));
  return true;
}

bool CFunc_NDim::ConstPropagation_IgnoreChild(size_t) { return true; }

void CFunc_NDim::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void CFunc_NDim::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &,
                         std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  dim_t n = constNDim(node.get());
  // 2 plus one for each dimension from the third on that has an extent
  // other than 1 at or after it.
  std::vector<exp_ptr> counted;
  exp_ptr later;
  // Running from the last dimension down lets later hold the "or" of the tests from i to the end.
  // For 2 x 3 x 1 x 5 the terms are 1 for the fourth dimension and 1 for the third, so the sum
  // with 2 is 4. For 2 x 3 x 4 x 1 they are 0 and 1, which gives 3. With two dimensions the loop
  // does not run and the result is 2.
  for (dim_t i = n - 1; i >= 2; --i) {
    exp_ptr differs = MatrixOperators::makeop_scalar_binary(
        pos, SO::NotEqual, callback.LoopifySize(x, i), make_constsize(pos, 1), Language_Unknown);
    later = later ? MatrixOperators::makeop_scalar_binary(pos, SO::LogicalOrSC, differs, later,
                                                          Language_Unknown)
                  : differs;
    // later becomes part of the next, longer condition, so the sum receives a clone.
    counted.push_back(make_sizecast(MatrixAST::clone(later)));
  }
  counted.push_back(make_constsize(pos, 2));
  slot = make_sizecastopt(MatrixOperators::makeop_scalar_reducevec(pos, SO::Add, counted));
}

unsigned CFunc_NDim::LoopifyExpComplexityOp(COperator *) { return 0; }

int CFunc_NDim::Loopify_GetChildExecCount(size_t) { return 0; }

// ---- isrow, iscolumn, ismatrix, isvector, isscalar, isempty ----

CFunc_IsSize::SCompare CFunc_IsSize::getCompare(dim_t n) const {
  QTV_ASSERT(n >= 2 && "n >= 2");
  const size_t k = size_t(n);
  // An entry of -1 leaves that dimension out. Equal lists extents that must match, joined by
  // "and", or by "or" when AnyEqual is set. Differ lists extents to compare against, and the
  // number of mismatches must be at most DifferCount with AtMost set, or exactly DifferCount
  // without it. ConstPropagation and Loopify both work from this table, so a change here alters
  // the folded and the lowered answer alike.
  SCompare c;
  auto all = [k](int64_t v) { return std::vector<int64_t>(k, v); };
  switch (Test) {
  case 0: // row (MATLAB)
    c.Equal = all(1);
    c.Equal[1] = -1;
    break;
  case 1: // row (Scilab)
    // The first extent must be 1 and at most one of the others may differ from 1: 1 x 3 and 1 x 1
    // x 5 pass, 1 x 3 x 5 fails. The MATLAB form above accepts a long extent only in the second
    // dimension.
    c.Equal = all(-1);
    c.Equal[0] = 1;
    c.Differ = all(1);
    c.Differ[0] = -1;
    c.AtMost = true;
    c.DifferCount = 1;
    break;
  case 2: // column
    c.Equal = all(1);
    c.Equal[0] = -1;
    break;
  case 3: // matrix (MATLAB)
    c.Equal = all(1);
    c.Equal[0] = c.Equal[1] = -1;
    break;
  case 4: // matrix (Scilab)
    // Any two dimensions may be the long ones: 1 x 3 x 5 passes with two mismatches and 2 x 3 x 4
    // fails with three.
    c.Differ = all(1);
    c.AtMost = true;
    c.DifferCount = 2;
    break;
  case 5: // vector (MATLAB)
    // Dimensions from the third on must be 1, and at most one of the first two may differ from 1.
    // So 1 x 1 and 1 x 4 pass, and 3 x 4 fails.
    c.Equal = all(1);
    c.Equal[0] = c.Equal[1] = -1;
    c.Differ = all(-1);
    c.Differ[0] = c.Differ[1] = 1;
    c.AtMost = true;
    c.DifferCount = 1;
    break;
  case 6: // vector (Scilab)
    // AtMost is not set here, so exactly one extent has to differ from 1: 1 x 1 fails, unlike in
    // the test above, and 1 x 1 x 5 passes.
    c.Differ = all(1);
    c.DifferCount = 1;
    break;
  case 7: // scalar
    c.Equal = all(1);
    break;
  case 8: // empty
    c.Equal = all(0);
    c.AnyEqual = true;
    break;
  default:
    QTV_ASSERT(false && "false");
  }
  return c;
}

CDataType CFunc_IsSize::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return boolType();
}

void CFunc_IsSize::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_IsSize::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_IsSize::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    const SConstPropagationOptions &) {
  // An operand with side effects must still run.
  if (getSideEffects(node->Child[0].get()) != SideEffects_No)
    return false;
  auto iv = knownExtents(node->Child[0]->getSize());
  // A size with no known extents leaves the call for Loopify. Past this point iv has at least one
  // entry for every index that the comparison table uses, because the table is built with iv's own
  // length.
  if (iv.empty())
    return false;
  SCompare c = getCompare(dim_t(iv.size()));
  // The equal part ends at the first test that gives its combination's
  // absorbing value.
  const bool absorbing = c.AnyEqual;
  std::optional<bool> equal;
  bool decided = true;
  for (size_t i = 0; i < c.Equal.size() && !equal; ++i) {
    if (c.Equal[i] == -1)
      continue;
    // For the scalar test on 1 x [2, 5], the second extent surely differs from 1 and settles the
    // part as false. For the empty test a single extent of 0 settles it as true. The branch with
    // !t asks whether the answer is missing, not whether it is false.
    auto t = extentIs(iv[i], c.Equal[i]);
    if (t == absorbing)
      equal = absorbing;
    else if (!t)
      decided = false;
  }
  // With no absorbing answer and nothing undecided, the opposite value holds. Tests without an
  // Equal list arrive here too and get true, so that the count alone decides them.
  if (!equal && decided)
    equal = !absorbing;
  std::optional<bool> differ = true;
  if (!c.Differ.empty()) {
    // may counts the extents that could differ and sure those that must, so the real number lies
    // between the two. For the MATLAB vector test, 1 x [1, 9] has sure 0 and may 1, which gives
    // true. 3 x [1, 9] has 1 and 2, which stays open, and 3 x 4 has 2 and 2, which gives false.
    int64_t may = 0, sure = 0, want = c.DifferCount;
    for (size_t i = 0; i < c.Differ.size(); ++i) {
      if (c.Differ[i] == -1)
        continue;
      auto t = extentIs(iv[i], c.Differ[i]);
      may += t != true;
      sure += t == false;
    }
    if (c.AtMost)
      differ = sure > want   ? std::optional<bool>(false)
               : may <= want ? std::optional<bool>(true)
                             : std::nullopt;
    else
      differ = sure > want || may < want     ? std::optional<bool>(false)
               : sure == want && may == want ? std::optional<bool>(true)
                                             : std::nullopt;
  }
  // Both parts must hold, so a failed count decides the call even while the equal part is still
  // open. An undecided count leaves the call in place.
  if (differ == false) {
    slot = boolValue(node->Pos, false);
    return true;
  }
  if (!differ || !equal)
    return false;
  slot = boolValue(node->Pos, *equal);
  return true;
}

void CFunc_IsSize::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void CFunc_IsSize::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &,
                           std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  dim_t n = std::max<dim_t>(constNDim(node.get()), 2);
  SCompare c = getCompare(n);
  std::vector<exp_ptr> conditions, equal;
  for (size_t i = 0; i < c.Equal.size(); ++i) {
    if (c.Equal[i] == -1)
      continue;
    equal.push_back(
        MatrixOperators::makeop_scalar_binary(pos, SO::Equal, callback.LoopifySize(x, dim_t(i)),
                                              make_constsize(pos, c.Equal[i]), Language_Unknown));
  }
  // The "or" of the empty test is folded into a single condition first, because the final
  // reduction joins its terms with "and". The other tests can add their comparisons to that "and"
  // directly.
  if (c.AnyEqual)
    conditions.push_back(
        MatrixOperators::makeop_scalar_reducevec(pos, SO::LogicalOrSC, equal, 0, boolType()));
  else
    conditions.insert(conditions.end(), equal.begin(), equal.end());
  if (!c.Differ.empty()) {
    std::vector<exp_ptr> terms;
    for (size_t i = 0; i < c.Differ.size(); ++i) {
      if (c.Differ[i] == -1)
        continue;
      terms.push_back(make_sizecast(MatrixOperators::makeop_scalar_binary(
          pos, SO::NotEqual, callback.LoopifySize(x, dim_t(i)), make_constsize(pos, c.Differ[i]),
          Language_Unknown)));
    }
    // Each mismatch contributes 1 after the cast to the size type. For the MATLAB vector test a 3
    // x 4 operand gives 1 + 1 = 2, which exceeds the limit of 1, so the result is false.
    exp_ptr count =
        MatrixOperators::makeop_scalar_reducevec(pos, SO::Add, terms, 0, CDataType().setSizeType());
    conditions.push_back(MatrixOperators::makeop_scalar_binary(
        pos, c.AtMost ? SO::LessEqual : SO::Equal, count, make_constsize(pos, c.DifferCount),
        Language_Unknown));
  }
  slot = MatrixOperators::makeop_scalar_reducevec(pos, SO::LogicalAndSC, conditions, 1, boolType());
}

exp_ptr CFunc_IsSize::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t,
                                  ILoopifyCallback &) {
  // The result is a scalar, so its extent is 1 in whichever dimension is asked for.
  return make_constsize(node->Pos, 1);
}

unsigned CFunc_IsSize::LoopifyExpComplexityOp(COperator *) { return 1; }

int CFunc_IsSize::Loopify_GetChildExecCount(size_t) { return 0; }

// ---- zqv_getfirstnonsingletondim ----

CDataType CFunc_FirstNonSingletonDim::CalcDataType(std::vector<CDataType> &, COperator *,
                                                   ELanguage) {
  return doubleType();
}

void CFunc_FirstNonSingletonDim::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_FirstNonSingletonDim::CalcValRange(COperator *node,
                                                   CalcFormat::ICalcValRange &calc) {
  dim_t n = calc.getNDim(node->Child[0].get());
  CValRange r;
  // The answer is a one-based dimension, so it cannot exceed the dimension count: 3 dimensions
  // give 1 to 3. A count below 2 is taken as 2, and an unknown one as 128.
  r.setInterval(1, n < 2 ? (n < 0 ? 128 : 2) : double(n));
  return r;
}

namespace {

// Where an assumption about a library function's operand is reported: the
// call from the user's code that reached it (a library function has no
// position of the user's own), else the operand.
CPos callSite(const COperator &node) {
  const CPos &at = node.Child[0]->Pos;
  if (!CCompileContext::isMatrixLibFilePath(node.Pos.getFileName()) || node.Pos.Instance < 0 ||
      !QTVError::Error.Report)
    return at;
  // The first position in the chain that lies outside the library is used. If the chain has none,
  // the operand's own position is returned.
  for (auto &[pos, name] : QTVError::Error.Report->GetInstantiationChain(node.Pos.Instance))
    if (!CCompileContext::isMatrixLibFilePath(pos.getFileName()))
      return pos;
  return at;
}

} // namespace

// Shared by the propagation and the end of the size phase, which differ only in how strictly an
// undecided extent is treated. On success taken receives the zero-based dimension, which is
// negative for a scalar; on failure the slot and taken are left as they were.
bool CFunc_FirstNonSingletonDim::replace(exp_ptr &slot, COperator *node,
                                         std::shared_ptr<CFunction> f, CalcFormat::EStrict strict,
                                         dim_t *taken) {
  CalcFormat::ICalcSize_InPlace calc(f, selfOf(node), 0, std::cerr);
  CExpression *x = node->Child[0].get();
  auto d = CalcFormat::Matlab_GetFirstNonSingleton(calc, x, strict);
  if (!d)
    return false;
  // A scalar reduces along its first dimension.
  if (*d < 0 && !(calc.hasSize(x) && calc.getSize(x).isScalar()))
    return false;
  if (taken)
    *taken = *d;
  // The slot receives the one-based number: dimension 2 becomes 3, and the negative answer for a
  // scalar becomes 1.
  slot = doubleValue(node->Pos, double(std::max<dim_t>(*d, 0) + 1));
  return true;
}

bool CFunc_FirstNonSingletonDim::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                                  const SConstPropagationOptions &options) {
  CalcFormat::ICalcSize_InPlace calc(options.Function, node, 0, std::cerr);
  CExpression *x = node->Child[0].get();
  // This first query makes no assumption and only records whether one is needed. replace then runs
  // with Strict_Assume, and the warning is raised only when the dimension rests on that
  // assumption. A scalar has a negative d and gets no warning.
  const bool decided =
      CalcFormat::Matlab_GetFirstNonSingleton(calc, x, CalcFormat::Strict_Unknown).has_value();
  dim_t d = -1;
  if (!replace(slot, node.get(), options.Function, CalcFormat::Strict_Assume, &d))
    return false;
  if (!decided && d >= 0)
    QTVError::Error.Raise(callSite(*node), CalcFormat::ErrorInfo_WarnDetectSingleton,
                          QTVError::SAttr().add("dim", std::to_string(d + 1)), false);
  return true;
}

bool CFunc_FirstNonSingletonDim::ConstPropagation_IgnoreChild(size_t) { return true; }

void CFunc_FirstNonSingletonDim::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot,
                                              COperator *node) {
  // If the dimension cannot be found even now, the call itself is reported, because no later step
  // could still replace it.
  if (!replace(slot, node, f, CalcFormat::Strict_Warn))
    QTVError::Error.Raise(node->Pos, CalcFormat::ErrorInfo_FirstNonSingleton);
}

// ---- zqv_submatrixdim ----

CDataType CFunc_SubMatrixDim::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

std::optional<dim_t> CFunc_SubMatrixDim::getDimension(COperator *node,
                                                      CalcFormat::ICalcFormat &calc, bool raise) {
  // Accepts a whole number from 1 to 31 and returns it zero-based, so 3 gives 2. While the
  // propagation runs, callers pass raise as false, since the argument may still become constant;
  // only the final replacement asks for the error.
  if (auto c = constantOf(node, 1, calc)) {
    double v = c->getDouble();
    if (v >= 1 && v <= 31 && v == std::floor(v))
      return dim_t(v - 1);
  }
  if (raise)
    MatrixFunc::RaiseError_ParamConst(node->Pos, name, 2);
  return std::nullopt;
}

void CFunc_SubMatrixDim::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  auto d = getDimension(node, calc, false);
  CExpression *x = node->Child[0].get(), *idx = node->Child[2].get();
  // Leaving without setting a size is no error: the dimension or one of the sizes may still become
  // known.
  if (!d || !calc.hasSize(x) || !calc.hasSize(idx))
    return;
  CSizeIntervalVec iv = knownExtents(calc.getSize(x));
  CSizeIntervalVec ii = knownExtents(calc.getSize(idx));
  if (iv.empty() || ii.empty())
    return;
  // The access it becomes: a dimension beyond x's has extent 1, and the
  // index selects as many elements as it has.
  if (size_t(*d) >= iv.size())
    iv.resize(size_t(*d) + 1, interval(1, 1));
  // The index may have any shape, so the product of its extents is the number of selected
  // elements. For a 4 x 5 x 6 operand, dimension 3 and a 1 x 2 index, the result is 4 x 5 x 2.
  iv[size_t(*d)] = ii.calcMulReduction();
  // A single index along the third dimension gives 4 x 5 x 1, which is stored as 4 x 5. The first
  // two extents are kept even when they are 1, and an extent that may be 1 is kept as well.
  while (iv.size() > 2 && extentIs(iv.back(), 1) == true)
    iv.pop_back();
  // When every extent is a single number the size is set as a constant; otherwise the intervals
  // are kept, so that the known bounds are not lost.
  CSizeConstVec c = iv.getConstVec();
  if (c.size() == iv.size())
    calc.ref().setConstDimension(c);
  else
    calc.ref().setConstRangeDimension(iv);
}

CValRange CFunc_SubMatrixDim::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *x = node->Child[0].get();
  // Selecting elements adds no new values, so the operand's range still bounds the result.
  return calc.hasValRange(x) ? calc.getValRange(x) : CValRange();
}

bool CFunc_SubMatrixDim::replace(exp_ptr &slot, COperator *node, std::shared_ptr<CFunction> f,
                                 bool raise) {
  CalcFormat::ICalcSize_InPlace calc(f, selfOf(node), 0, std::cerr);
  auto d = getDimension(node, calc, raise);
  exp_ptr x = node->Child[0].ptr();
  if (!d || x->getSize().Type == CSize::SizeType_Unknown)
    return false;
  dim_t n = x->getSize().getConstNDim(false);
  if (n < 0)
    return false;
  // There must be a subscript for each dimension of x and for the selected one, and at least two
  // in total: dimension 3 of a 4 x 5 operand needs three subscripts.
  n = std::max<dim_t>({n, dim_t(2), dim_t(*d + 1)});
  const CPos &pos = node->Pos;
  auto access = make_node<CArrayAccess>(pos, CArrayAccessBase::Type_SubscriptAccess, x);
  for (dim_t i = 0; i < n; ++i) {
    if (i == *d) {
      access->addAccess(node->Child[2].ptr(), -1, false);
      continue;
    }
    // The other dimensions are taken whole as 1:end. The end keyword has to be tied to this access
    // and this position, since its value is the extent of x there. That is why the access node is
    // created before its subscripts.
    auto end = make_node<CArrayAccessEndKeyword>(pos);
    end->setAccess(access, int32_t(i));
    access->addAccess(make_node<CColonVector>(pos, doubleValue(pos, 1), end), -1, true);
  }
  slot = access;
  return true;
}

bool CFunc_SubMatrixDim::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                          const SConstPropagationOptions &options) {
  return replace(slot, node.get(), options.Function, false);
}

void CFunc_SubMatrixDim::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot,
                                      COperator *node) {
  // getDimension has already reported an unusable dimension argument, because raise is true. The
  // assertion covers the remaining failures, such as an operand whose size is still unknown.
  if (!replace(slot, node, f, true))
    QTV_ASSERT_NODE(false && "false", node);
  // The access and its ranges are created only now, after the size phase, so their formats have to
  // be computed here.
  CalcFormat::CalcFormatInPlace_Recursive(slot, f);
}

// ---- ischar, islogical, isfloat, isinteger, isreal ----

namespace {

// The class queries fold once the operand's type is known.
bool typeKnown(COperator *node, uint32_t below) { return node->Child[0]->getDT().Type >= below; }

} // namespace

CDataType CFunc_IsDataType::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return boolType();
}

void CFunc_IsDataType::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_IsDataType::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_IsDataType::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                        const SConstPropagationOptions &) {
  // typeKnown compares type codes by their order, so this depends on the order in which the
  // enumeration lists them. A type that is not settled keeps the node for a later attempt.
  if (!typeKnown(node.get(), CDataType::DataType_Undef))
    return false;
  CDataType t = queriedType(node->Child[0]->getDT());
  // Kind 0 and -1 in the other fields mean that the property is not tested. Kind 0 with Complex 0,
  // for example, accepts any type that is not complex. A weak-typed operand has become double by
  // this point.
  bool v = (Kind == 0 || uint32_t(Kind) == t.Type) && (Width == -1 || Width == t.Bits) &&
           (Unsigned == -1 || bool(Unsigned) == t.Unsigned) &&
           (Complex == -1 || bool(Complex) == t.Complex);
  slot = boolValue(node->Pos, v);
  return true;
}

void CFunc_IsDataType::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  // This runs the folding once more, with the types as they stand after the size phase. It can
  // fail only if the operand's type is still unknown.
  if (!ConstPropagation(slot, std::static_pointer_cast<COperator>(node->shared_from_this()),
                        SConstPropagationOptions(f)))
    QTV_ASSERT_NODE(false && "false", node);
}

// ---- class, typeof ----

namespace {

// The class name of a data type, E00028 (E00114 for a cell) for one that
// has none.
std::string classNameOf(const CDataType &t, ELanguage lang, COperator *node,
                        const std::string &func) {
  switch (t.Type) {
  case CDataType::DataType_Cell:
    QTVError::Error.Raise(node->Pos, ErrorInfo_CellNotSupported);
    break;
  case CDataType::DataType_Float:
    // A float of another width leaves the switch and ends in the invalid-parameter error below.
    if (t.Bits == 32 || t.Bits == 64)
      return t.formatClassName(lang);
    break;
  case CDataType::DataType_Struct:
  case CDataType::DataType_FunctionHandle:
  case CDataType::DataType_Special:
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
  case CDataType::DataType_Fixed:
    return t.formatClassName(lang);
  default:
    break;
  }
  MatrixFunc::RaiseError_ParamInvalid(node->Pos, func, 1);
}

} // namespace

CDataType CFunc_DataTypeName::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
}

void CFunc_DataTypeName::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  CSizeInterval open;
  // The length of the name is not known before the type is, so the number of columns stays open:
  // "double" needs 6 and "int8" needs 4.
  calc.ref().setConstRangeDimension({interval(1, 1), open});
}

CValRange CFunc_DataTypeName::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_DataTypeName::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                          const SConstPropagationOptions &options) {
  // The name is formatted for a language, so folding waits until both the operand's type and the
  // language are known. Once they are, a type without a class name raises its error right here.
  if (!typeKnown(node.get(), CDataType::DataType_Void) || options.Language == Language_Unknown)
    return false;
  slot =
      charRow(node->Pos, classNameOf(node->Child[0]->getDT(), options.Language, node.get(), name));
  return true;
}

void CFunc_DataTypeName::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot,
                                      COperator *node) {
  if (!ConstPropagation(slot, std::static_pointer_cast<COperator>(node->shared_from_this()),
                        SConstPropagationOptions(f)))
    QTV_ASSERT_NODE(false && "false", node);
}

// ---- isa ----

CDataType CFunc_DataTypeCheck::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return boolType();
}

void CFunc_DataTypeCheck::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_DataTypeCheck::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_DataTypeCheck::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                           const SConstPropagationOptions &) {
  if (!typeKnown(node.get(), CDataType::DataType_Void))
    return false;
  // A complex value is of its real class.
  CDataType t = queriedType(node->Child[0]->getDT());
  // A tested type that is marked complex never matches, while the operand's own complex flag is
  // ignored. Sign, width and fraction bits must agree as well, so an int8 operand is neither uint8
  // nor int16.
  bool v = t.Type == Tested.Type && !Tested.Complex && t.CLanguage == Tested.CLanguage &&
           t.Unsigned == Tested.Unsigned && t.Bits == Tested.Bits && t.FracBits == Tested.FracBits;
  slot = boolValue(node->Pos, v);
  return true;
}

void CFunc_DataTypeCheck::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot,
                                       COperator *node) {
  if (!ConstPropagation(slot, std::static_pointer_cast<COperator>(node->shared_from_this()),
                        SConstPropagationOptions(f)))
    QTV_ASSERT_NODE(false && "false", node);
}

// ---- zqv_datatypeinfo ----

CDataType CFunc_DataTypeInfo::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                           ELanguage) {
  QTV_ASSERT_NODE((Which == "min" || Which == "max") && "false", node);
  // The limit is returned in the operand's own type, so an int8 operand gives an int8 result.
  return types[0];
}

void CFunc_DataTypeInfo::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_DataTypeInfo::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_DataTypeInfo::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  QTV_ASSERT_NODE((Which == "min" || Which == "max") && "false", node);
  CExpression *x = node->Child[0].get();
  // Until the operand's type is defined there is no limit to compute, and the value is left unset.
  if (!calc.hasDT(x) || !calc.getDT(x).isDefined())
    return true;
  const CDataType t = calc.getDT(x);
  const bool max = Which == "max";
  exp_ptr v;
  switch (t.Type) {
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_SizeT:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
    // Minimum values fit a signed 64-bit constant. A maximum is compared as unsigned first: 255
    // for uint8 takes the integer path, whereas the uint64 maximum exceeds INT64_MAX and is passed
    // as a double.
    if (!max)
      v = make_const(node->Pos, t.getMinValInt(), t);
    else if (t.getMaxValInt() <= uint64_t(INT64_MAX))
      v = make_const(node->Pos, int64_t(t.getMaxValInt()), t);
    else
      v = make_const(node->Pos, double(t.getMaxValInt()), t);
    break;
  default:
    v = make_const(node->Pos, t.getMinMaxVal(max), t);
  }
  calc.ref() = make_matrix(v);
  return true;
}

bool CFunc_DataTypeInfo::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                          const SConstPropagationOptions &) {
  // The operand's type may still change until the propagation.
  return false;
}

void CFunc_DataTypeInfo::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot,
                                      COperator *node) {
  // The propagation writes the value back; this is the last place to.
  CalcFormat::ICalcVal_InPlace calc(f, selfOf(node), 0, std::cerr);
  CalcVal(node, calc);
  // CalcVal leaves the result empty when the operand's type is undefined, and the next line would
  // then use a null pointer.
  QTV_ASSERT_NODE(calc.Result && "false", node);
  calc.Result->Pos = node->Pos;
  slot = calc.Result;
}

// ---- the class-name argument of cast ----

CDataType CFunc_ClassName::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType();
}

// This node carries its answer in its type: the constant text of the argument, such as "int16", is
// turned into the data type that the node reports. A text is accepted only if it names a valid
// type with a C width.
CDataType CFunc_ClassName::CalcDataType(COperator *node, CalcFormat::ICalcDataType &calc) {
  CExpression *arg = node->Child[0].get();
  std::string text;
  if (calc.hasVal(arg, false))
    if (auto md = std::dynamic_pointer_cast<CMatrixData>(calc.getVal(arg, false));
        md && md->toString(text)) {
      CDataType t;
      t.setClassName(text);
      if (t.isValid() && t.hasCWidth())
        return t;
    }
  // The text may become constant later in the propagation.
  if (calc.isSCC())
    return CDataType();
  // Outside the lattice propagation, missing and unsuitable text end here alike. The stored
  // parameter index is zero-based and the message counts from 1, so index 1 is reported as
  // parameter 2.
  QTVError::Error.Raise(
      node->Pos, ErrorInfo_ParamDataTypeStr,
      QTVError::SAttr().add("funcname", FuncName).add("paramno", std::to_string(ParamIndex + 1)),
      false);
  return CDataType();
}

void CFunc_ClassName::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  // The node has no elements of its own, since only its type is meaningful, so its size is 0 x 0.
  calc.ref().setConstDimension(0, 0);
}

CValRange CFunc_ClassName::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_ClassName::CalcVal(COperator *, CalcFormat::ICalcVal &) { return true; }

void CFunc_ClassName::PostSCC(std::shared_ptr<CFunction>, COperator *) {}

void CFunc_ClassName::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}
