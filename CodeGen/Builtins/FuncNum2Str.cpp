#include "CodeGen/Builtins/FuncNum2Str.h"

std::shared_ptr<MatrixOperators::IOp> CFunc_Num2Str::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Num2Str>(*this);
}
