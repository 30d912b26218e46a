// The pragma built-ins: annotations, facts and decisions for the compiler.
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Builtins/MatrixFuncZQVLibrary.h"

namespace MatrixFunc {

void InitFunc_ZQV(CMatrixFuncContainer &r) { InitFunc_ZQVLibrary(r); }

} // namespace MatrixFunc
