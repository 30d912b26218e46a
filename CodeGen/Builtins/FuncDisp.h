// The operator classes of the display and number-to-text built-ins.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/FuncPending.h"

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
