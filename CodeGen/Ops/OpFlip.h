// Reversal of one operand along one dimension.
#pragma once

#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

class COp_Flip final : public COp {
public:
  // Zero-based; a dimension beyond the operand's leaves it unchanged.
  dim_t Dim;

  explicit COp_Flip(dim_t dim);
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

std::shared_ptr<MatrixAST::COperator> makeop_flip(const MatrixAST::CPos &pos, exp_ptr a, dim_t dim);

} // namespace MatrixOperators
