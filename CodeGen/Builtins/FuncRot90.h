// "rot90": flips of the operand or of its transpose, by the rotation count.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CodeGen/Builtins/Func.h"

namespace CalcFormat {
class ICalcFormat;
}

class CFunc_Rot90 : public TFuncClone<CFunc_Rot90, CFunc_ReplaceInCalcSize> {
public:
  explicit CFunc_Rot90(std::string funcName) : TFuncClone(std::move(funcName)) {}

  // The count of quarter turns, 0 to 3; nothing while the count is not a
  // constant.
  std::optional<int> getTurns(MatrixAST::COperator *node, CalcFormat::ICalcFormat &calc);

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};
