#include "CodeGen/Ops/OpFlip.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

COp_Flip::COp_Flip(dim_t dim) : COp(OpType_2), Dim(dim) { OpName = "Flip"; }

std::shared_ptr<IOp> COp_Flip::cloneOp() const { return make_op<COp_Flip>(*this); }

CDataType COp_Flip::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void COp_Flip::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COp_Flip::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return calc.hasValRange(a) ? calc.getValRange(a) : CValRange();
}

bool COp_Flip::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                const SConstPropagationOptions &) {
  exp_ptr a = node->Child[0].ptr();
  // One element reverses to itself.
  if (dyn_pointer_cast<CMatrix>(a)) {
    slot = a;
    return true;
  }
  if (!is_constant(a.get(), true))
    return false;
  CSizeConstVec dims = constant_get_size(a.get());
  auto md = make_node<CMatrixData>(node->Pos, dims, node->getDT());
  if (!dims.empty() && dims.getNumElements() > 0) {
    for (CEnumArrayElements en(dims); en.valid(); en.next()) {
      CSizeConstVec dst = en.index(), src = dst;
      if (size_t(Dim) < src.size())
        src[size_t(Dim)] = dims[size_t(Dim)] - src[size_t(Dim)] - 1;
      exp_ptr e = get_idxvalue0(a.get(), src, false);
      if (!e)
        return false;
      md->linearSet(md->getLinearIndex(dst), MatrixAST::clone(e));
    }
  }
  slot = md;
  return true;
}

void COp_Flip::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr COp_Flip::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                              ILoopifyCallback &callback) {
  return callback.LoopifySize(node->Child[0].ptr(), dim);
}

unsigned COp_Flip::LoopifyExpComplexityOp(COperator *) { return 0; }

void COp_Flip::LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator> node, size_t index,
                            exp_list &indices, ILoopifyCallback &callback) {
  exp_ptr a = node->Child[index].ptr();
  if (size_t(Dim) < indices.size()) {
    const CPos &pos = node->Pos;
    exp_ptr last = makeop_scalar_binary(pos, SO::Sub, callback.LoopifySize(a, Dim),
                                        make_constsize(pos, 1), Language_Unknown);
    indices[size_t(Dim)] =
        makeop_scalar_binary(pos, SO::Sub, last, indices[size_t(Dim)], Language_Unknown);
  }
  slot = callback.Loopify(indices, a);
}

std::shared_ptr<COperator> makeop_flip(const CPos &pos, exp_ptr a, dim_t dim) {
  return make_node<COperator>(pos, make_op<COp_Flip>(dim), a);
}

} // namespace MatrixOperators
