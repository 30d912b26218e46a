// Stop-gaps with final signatures until the in-place calculators are
// filled: the value step, the size step and the recursive format completion
// that constant propagation calls.
#pragma once

#include <memory>

#include "CodeGen/Types/Calc.h"

namespace CalcFormat {

// The constant value of an expression into the calculator's result.
void CalcVal(exp_ptr e, ICalcVal_InPlace &calc);
// The size of the expression in the slot into its own format.
void CalcSize(exp_ptr &slot, ICalcSize_InPlace &calc);
// Recomputes the formats of an expression and all its sub-expressions.
void CalcFormatInPlace_Recursive(exp_ptr e, std::shared_ptr<MatrixAST::CFunction> function);
// A found value not structurally equal to the node in the slot replaces it
// (by a copy); true when it did.
bool applyCalcVal(ICalcVal_InPlace &calc, exp_ptr &slot);

} // namespace CalcFormat
