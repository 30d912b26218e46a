// "flip" and "flipdim": the flip operator along a constant dimension.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/Func.h"

class CFunc_Flip : public TFuncClone<CFunc_Flip, CFunc_ReplaceInCalcSize> {
public:
  explicit CFunc_Flip(std::string funcName) : TFuncClone(std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // Both replace the node by the flip operator once the dimension is a
  // constant; PostCalcSize also insists on it.
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};
