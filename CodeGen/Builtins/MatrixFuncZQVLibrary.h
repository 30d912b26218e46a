// The pragma rows that do not make an annotation: run-time library calls,
// Scilab load and save, special casts, weak undefined values and the rows
// that act on the compilation while the call is resolved.
#pragma once

class CMatrixFuncContainer;

namespace MatrixFunc {

// Registers those rows; the pragma table calls it after its own rows (their
// keys are its own, so the order among the tables does not matter).
void InitFunc_ZQVLibrary(CMatrixFuncContainer &container);

} // namespace MatrixFunc
