/*
 * Reorders the dimensions of one operand, transpose being the order {1, 0}. Permute holds, for
 * each result dimension, the zero-based operand dimension it reads, and sizes, constant folding
 * and index rewriting all go through that map. A constant operand can be folded into a new matrix.
 * Otherwise no loop is built here: LoopifyChild passes the reordered indices to the operand, and
 * the resulting expression replaces the node.
 */
#include "CodeGen/Ops/OpPermute.h"

#include <cstring>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

COp_Permute::COp_Permute(std::vector<dim_t> order, const char *name)
    : COp(OpType_2), Permute(std::move(order)) {
  // Tests the member, since order has already been moved from.
  QTV_ASSERT(Permute.size() < 128 && "dim < 128");
  OpName = name;
}

std::shared_ptr<IOp> COp_Permute::cloneOp() const { return make_op<COp_Permute>(*this); }

CDataType COp_Permute::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void COp_Permute::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CSizeIntervalVec iv = calc.getSize(node->Child[0].get()).getConstInterval(false);
  CSizeIntervalVec out;
  CSizeInterval one;
  one.set(1, 1);
  // A dimension the operand lacks has extent 1: order {2, 0, 1} on a 2x3 operand gives 1x2x3.
  for (dim_t d : Permute)
    out.push_back(size_t(d) < iv.size() ? iv[size_t(d)] : one);
  CSizeConstVec cv = out.getConstVec();
  if (!out.empty() && cv.size() == out.size())
    calc.ref().setConstDimension(cv);
  else
    calc.ref().setConstRangeDimension(out);
}

// Reordering changes no element, so the operand's range holds for the result.
CValRange COp_Permute::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool COp_Permute::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                   const SConstPropagationOptions &options) {
  exp_ptr a = node->Child[0].ptr();
  if (!is_constant(a.get(), true))
    return false;
  CSizeConstVec dims = a->getSize().getConstDimension();
  // Equal counts keep the dims and index lookups below in bounds.
  if (dims.size() != Permute.size())
    return false;
  int64_t threshold = 25;
  if (auto f = options.Function ? options.Function : node->findParent<CFunction>())
    threshold = f->getOptions().UnrollThreshold.get();
  // The threshold does not limit a CMatrixData operand; other constants fold only up to that many
  // elements.
  if (!dyn_pointer_cast<CMatrixData>(a) && dims.getNumElements() > threshold)
    return false;
  CSizeConstVec out(Permute.size());
  for (size_t j = 0; j < Permute.size(); ++j)
    out[j] = dims[size_t(Permute[j])];
  auto md = make_node<CMatrixData>(node->Pos, out, a->getDT());
  // An empty operand skips the copy and only swaps extents, 0x3 becoming 3x0.
  if (dims.getNumElements() > 0) {
    for (CEnumArrayElements en(dims); en.valid(); en.next()) {
      exp_ptr e = get_idxvalue0(a.get(), en.index(), false);
      // Giving up midway is harmless to the tree, as slot is assigned only after the last element.
      if (!e)
        return false;
      CSizeConstVec t(Permute.size());
      for (size_t j = 0; j < Permute.size(); ++j)
        t[j] = en.Index[size_t(Permute[j])];
      // For a transposed 2x3 operand, the element at [0, 2] lands at [2, 0].
      md->set(t, MatrixAST::clone(e));
    }
  }
  slot = md;
  return true;
}

// Only transpose insists on a matching dimension count. It is recognised by its name, which must
// stay the text makeop_transpose passes.
void COp_Permute::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  dim_t n = node->Child[0]->getSize().getConstNDim();
  if (n != dim_t(Permute.size()) && OpName == "Transpose")
    QTVError::Error.Raise(node->Pos, ErrorInfo_TransHyper);
}

void COp_Permute::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr COp_Permute::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                 ILoopifyCallback &callback) {
  return callback.LoopifySize(node->Child[0].ptr(), Permute[size_t(dim)]);
}

unsigned COp_Permute::LoopifyExpComplexityOp(COperator *) { return 0; }

void COp_Permute::LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator> node, size_t index,
                               exp_list &indices, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(indices.size() == Permute.size() && "DimSize.size() == Permute.size()", node);
  exp_ptr a = node->Child[index].ptr();
  // A negative count is clamped before the conversion to size_t would make it huge.
  size_t n = size_t(std::max<int>(0, a->getSize().getConstNDim(true)));
  exp_list idx(n);
  // Indices for dimensions beyond the operand's own are dropped, since those have extent 1.
  for (size_t j = 0; j < indices.size(); ++j)
    if (size_t(Permute[j]) < n)
      idx[size_t(Permute[j])] = indices[j];
  // Operand dimensions that no result index reaches are read at index 0, so no null index is
  // passed on.
  for (auto &e : idx)
    if (!e)
      e = make_constsize(CPos(), 0);
  slot = callback.Loopify(idx, a);
}

std::shared_ptr<IOp> makeop_permute(const std::vector<dim_t> &order) {
  return make_op<COp_Permute>(order);
}

std::shared_ptr<COperator> makeop_permute(const CPos &pos, exp_ptr a,
                                          const std::vector<dim_t> &order) {
  return make_node<COperator>(pos, makeop_permute(order), a);
}

std::shared_ptr<COperator> makeop_transpose(const CPos &pos, exp_ptr a) {
  return make_node<COperator>(pos, make_op<COp_Permute>(std::vector<dim_t>{1, 0}, "Transpose"), a);
}

} // namespace MatrixOperators
