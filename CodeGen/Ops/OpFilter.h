// Element filter: where the condition holds the element is 0, elsewhere it
// is the operand's. The condition is a scalar expression over the element's
// indices (dimension references), kept as the operator's parameter.
#pragma once

#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

class COp_Filter final : public COp {
public:
  COp_Filter();
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

std::shared_ptr<MatrixAST::COperator> makeop_filter(const MatrixAST::CPos &pos, exp_ptr a,
                                                    exp_ptr cond);

} // namespace MatrixOperators
