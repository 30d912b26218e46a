// The operator behind "disp" and behind the display of a statement that no
// semicolon silences. It has no value; its lowering into print loops comes
// with the display built-in's own rules.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Ops/Op.h"

namespace MatrixFunc {

class CFunc_Disp : public MatrixOperators::COp {
public:
  // The shown variable's name; empty for an explicit "disp" call.
  std::string DisplayName;
  // The operand's type once the propagation has settled it.
  CDataType PrintType;

  explicit CFunc_Disp(std::string displayName);

  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  MatrixAST::ESideEffects GetSideEffects() override;
};

} // namespace MatrixFunc
