#include "CodeGen/Builtins/MatrixFuncZQVLibrary.h"

namespace MatrixFunc {

void InitFunc_ZQVLibrary(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
