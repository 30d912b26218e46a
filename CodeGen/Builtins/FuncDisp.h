// The operator classes of the display and number-to-text built-ins. Their
// rules come with the display and text work; the operations the frame
// leaves open stop with an internal "not yet" until then.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/Func.h"

// Shared by the text-producing built-ins: the open rules stop the compiler.
class CFunc_Pending : public CFunc {
public:
  using CFunc::CFunc;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

// Displays its operand; `ShownName` is the variable's name for an implicit
// display and empty for a call of "disp".
class CFunc_Disp : public CFunc_Pending {
public:
  std::string ShownName;
  CDataType DataType;

  explicit CFunc_Disp(std::string shownName)
      : CFunc_Pending(OpType_2, "disp"), ShownName(std::move(shownName)) {}
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
  // Printing is the point of the operation.
  MatrixAST::ESideEffects GetSideEffects() override { return MatrixAST::SideEffects_Yes; }
};

class CFunc_Num2Str : public CFunc_Pending {
public:
  CFunc_Num2Str() : CFunc_Pending(OpType_2, "num2str") {}
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
};
