// The constants, bit functions and data-type conversions.
#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFunc_Const(CMatrixFuncContainer &) {}
void InitFunc_Bit(CMatrixFuncContainer &) {}
void InitFunc_DataType(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
