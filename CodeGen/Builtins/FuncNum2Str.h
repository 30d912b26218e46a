// The operator class of the number-to-text built-in; the display's is
// CFunc_Disp (Func_Disp.h).
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/FuncPending.h"

class CFunc_Num2Str : public CFunc_Pending {
public:
  CFunc_Num2Str() : CFunc_Pending(OpType_2, "num2str") {}
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
};
