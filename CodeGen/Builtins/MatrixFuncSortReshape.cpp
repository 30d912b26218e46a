// Reshaping, flipping, repetition and permutation.
#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFunc_SortReshape(CMatrixFuncContainer &) {}

} // namespace MatrixFunc
