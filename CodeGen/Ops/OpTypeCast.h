// Conversion of a value to another data type.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

// Converts its one operand to `Type`; `Rounding` says how a fraction is
// rounded (0 the default of the target language).
class COpTypeCast final : public COp {
public:
  CDataType Type;
  int32_t Rounding = 0;

  COpTypeCast(const CDataType &type, int32_t rounding)
      : COp(OpType_TypeCastLike), Type(type), Rounding(rounding) {
    OpName = "TypeCast";
  }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpTypeCast>(*this); }
  using COp::CalcDataType;
  // The target type, whatever the operand.
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *) override { return 1; }
};

// A node converting e to `type`; its data type is the target type.
std::shared_ptr<MatrixAST::COperator> makeop_typecast(const MatrixAST::CPos &pos,
                                                      std::shared_ptr<MatrixAST::CExpression> e,
                                                      const CDataType &type, int32_t rounding);

} // namespace MatrixOperators
