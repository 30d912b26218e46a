// The general built-ins: elementary functions, rounding and remainders,
// queries and the Kronecker product.
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFunc_General(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
