// The operators called as functions: plus(a, b), ctranspose(a), bsxfun.
#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFunc_Operator(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
