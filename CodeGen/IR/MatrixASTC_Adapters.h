// Stop-gaps for the counting loop and the size rules: folding an
// expression, replacing a variable's uses and the scalar test of an
// operand. Their bodies do the least those need until the constant
// propagation, variable replacement and operator formula services exist.
#pragma once

#include <memory>

namespace CalcFormat {
class ICalcFormat;
}

namespace MatrixAST {

class CExpression;
class CFunction;
class CNode;
class CVariable;

// Folds the scalar operators of the subtree in `slot`, children first.
void constPropagateLoopExp(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> &slot);
// Replaces every use of `var` below `slot` by a clone of `exp`.
void replaceVarUses(std::shared_ptr<CNode> &slot, std::shared_ptr<CVariable> var,
                    std::shared_ptr<CExpression> exp);

// A scalar formula, true exactly when every extent of e is 1.
std::shared_ptr<CExpression> scalarCompareFormula(CalcFormat::ICalcFormat &calc, CExpression *e);

} // namespace MatrixAST
