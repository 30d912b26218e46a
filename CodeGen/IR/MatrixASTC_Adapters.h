// Stop-gaps for the counting loop: folding a loop expression and replacing a
// variable's uses. Their bodies do the least the loop needs until the
// constant propagation and variable replacement visitors exist.
#pragma once

#include <memory>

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

} // namespace MatrixAST
