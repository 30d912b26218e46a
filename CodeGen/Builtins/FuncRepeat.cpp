#include "CodeGen/Builtins/FuncRepeat.h"

#include <algorithm>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

// a * b over extents; the unbounded maximum absorbs everything at or past
// 2^63.
int64_t mulSat(int64_t a, int64_t b) {
  if (a == CSizeInterval::Unbounded || b == CSizeInterval::Unbounded)
    return (a == 0 || b == 0) ? 0 : CSizeInterval::Unbounded;
  double p = double(a) * double(b);
  return p >= 9223372036854775808.0 ? CSizeInterval::Unbounded : a * b;
}

// The repetition count, read once and made an extent: a negative count
// repeats nothing.
exp_ptr countOf(const CPos &pos, exp_ptr arg, MatrixOperators::IOp::ILoopifyCallback &callback) {
  exp_list at = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  return makeCountExtent(pos, callback.Loopify(at, MatrixAST::clone(arg)));
}

} // namespace

CDataType CFunc_Repeat::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void CFunc_Repeat::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CExpression *a = node->Child[0].get();
  if (!calc.hasSize(a)) {
    calc.SCCRecalcBottom();
    return;
  }
  CSizeIntervalVec iv = calc.getSize(a).getConstInterval(false);
  const size_t counts = node->Child.size() - 1;
  CSizeInterval one;
  one.set(1, 1);
  while (iv.size() < counts)
    iv.push_back(one);
  for (size_t d = 0; d < counts; ++d) {
    QTV_ASSERT_NODE(d < 128 && "dim < 128", node);
    CSizeInterval n = argumentExtent(calc, node->Child[d + 1].get(), name, d + 1);
    iv[d].set(mulSat(iv[d].Min, n.Min), mulSat(iv[d].Max, n.Max));
  }
  CSizeConstVec c = iv.getConstVec();
  if (c.size() == iv.size())
    calc.ref().setConstDimension(c);
  else
    calc.ref().setConstRangeDimension(iv);
}

CValRange CFunc_Repeat::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool CFunc_Repeat::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                    const SConstPropagationOptions &) {
  return false;
}

void CFunc_Repeat::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr CFunc_Repeat::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                  ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(dim >= 0 && "dim >= 0", node.get());
  exp_ptr a = node->Child[0].ptr();
  exp_ptr e = callback.LoopifySize(a, dim);
  if (size_t(dim) + 1 >= node->Child.size())
    return e;
  return MatrixOperators::makeop_scalar_binary(
      node->Pos, SO::Mul, e, countOf(node->Pos, node->Child[size_t(dim) + 1].ptr(), callback),
      Language_Unknown);
}

void CFunc_Repeat::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                           std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr a = node->Child[0].ptr();
  dim_t n = a->getSize().getConstNDim(false);
  if (n >= 0 && indices.size() > size_t(n))
    indices.resize(size_t(n));
  const CPos &pos = node->Pos;
  for (size_t d = 0; d < indices.size() && d + 1 < node->Child.size(); ++d) {
    // In a tile the operand's index is one of the two loop indices.
    exp_ptr outer, inner;
    if (callback.TileIndex(node.get(), indices[d], outer, inner)) {
      indices[d] = ElementMode ? outer : inner;
      continue;
    }
    exp_ptr by = ElementMode ? countOf(pos, node->Child[d + 1].ptr(), callback)
                             : callback.LoopifySize(a, dim_t(d));
    SO::CBinaryOp *op = ElementMode ? SO::DivTrunc : static_cast<SO::CBinaryOp *>(SO::CRem);
    indices[d] = MatrixOperators::makeop_scalar_binary(pos, op, indices[d], by, Language_Unknown);
  }
  slot = callback.Loopify(indices, a);
}

// Tiling walks the operand's extent and the count in two loops, so the
// element reads the operand at a plain index: repmat copies the operand once
// per tile (count outside), repelem repeats each element in place (count
// inside).
bool CFunc_Repeat::LoopifyTile(std::shared_ptr<COperator> node, dim_t dim,
                               ILoopifyCallback &callback, STile &tile) {
  exp_ptr a = node->Child[0].ptr();
  const dim_t n = a->getSize().getConstNDim(false);
  // Past the operand's dimensions its extent is 1: the count alone is the
  // loop, and the operand's index is dropped anyway.
  if (dim < 0 || n < 0 || dim >= n || size_t(dim) + 1 >= node->Child.size())
    return false;
  exp_ptr extent = callback.LoopifySize(a, dim);
  exp_ptr count = countOf(node->Pos, node->Child[size_t(dim) + 1].ptr(), callback);
  // Worst-case trip counts: the operand's largest extent, and for the count
  // the result's largest extent unless the count is constant.
  int64_t extentMax = -1, countMax = -1;
  CSizeIntervalVec operand = a->getSize().getConstInterval(false);
  if (size_t(dim) < operand.size() && operand[size_t(dim)].Max != CSizeInterval::Unbounded)
    extentMax = operand[size_t(dim)].Max;
  CSizeIntervalVec result = node->getSize().getConstInterval(false);
  if (auto c = get_constant(count))
    countMax = std::max<int64_t>(0, c->getInt64());
  else if (size_t(dim) < result.size() && result[size_t(dim)].Max != CSizeInterval::Unbounded)
    countMax = result[size_t(dim)].Max;
  if (ElementMode) {
    tile.OuterExtent = extent;
    tile.OuterMax = extentMax;
    tile.InnerExtent = count;
    tile.InnerMax = countMax;
  } else {
    tile.OuterExtent = count;
    tile.OuterMax = countMax;
    tile.InnerExtent = extent;
    tile.InnerMax = extentMax;
  }
  return true;
}

unsigned CFunc_Repeat::LoopifyExpComplexityOp(COperator *) { return 2; }

int CFunc_Repeat::Loopify_GetChildExecCount(size_t index) { return index == 0 ? 2 : 1; }
