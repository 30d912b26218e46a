// The pragma built-ins: annotations, facts and decisions for the compiler.
#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFunc_ZQV(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
