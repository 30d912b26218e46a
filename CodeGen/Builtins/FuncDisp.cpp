/*
 * Copies each operator with its fields, so a cloned display keeps its ShownName.
 */
#include "CodeGen/Builtins/FuncDisp.h"

std::shared_ptr<MatrixOperators::IOp> CFunc_Disp::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Disp>(*this);
}

std::shared_ptr<MatrixOperators::IOp> CFunc_Num2Str::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Num2Str>(*this);
}
