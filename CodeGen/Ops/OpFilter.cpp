#include "CodeGen/Ops/OpFilter.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpScalar.h"

using namespace MatrixAST;

namespace MatrixOperators {

COp_Filter::COp_Filter() : COp(OpType_2) { OpName = "Filter"; }

std::shared_ptr<IOp> COp_Filter::cloneOp() const { return make_op<COp_Filter>(*this); }

CDataType COp_Filter::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void COp_Filter::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COp_Filter::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  if (!calc.hasValRange(a))
    return CValRange();
  // Filtered elements are 0.
  CValRange r = calc.getValRange(a);
  r.mergeConst(0);
  return r;
}

void COp_Filter::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr COp_Filter::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                ILoopifyCallback &callback) {
  return callback.LoopifySize(node->Child[0].ptr(), dim);
}

unsigned COp_Filter::LoopifyExpComplexityOp(COperator *) { return 1; }

void COp_Filter::LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator> node, size_t index,
                              exp_list &indices, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(!node->OpParam.empty() && "the filter has its condition", node);
  exp_ptr cond = callback.Loopify(indices, MatrixAST::clone(node->OpParam[0].ptr()));
  exp_ptr element = callback.Loopify(indices, node->Child[index].ptr());
  slot = makeop_scalar_inlineif(node->Pos, cond, make_const(node->Pos, 0.0, element->getDT()),
                                element);
}

std::shared_ptr<COperator> makeop_filter(const CPos &pos, exp_ptr a, exp_ptr cond) {
  auto n = make_node<COperator>(pos, make_op<COp_Filter>(), a);
  n->OpParam.push_back(n.get(), cond);
  return n;
}

} // namespace MatrixOperators
