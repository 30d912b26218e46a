// The condition of an if, elseif or while statement written with the
// element-wise & and |: there, in MATLAB as in Scilab, a scalar left operand
// that decides the result leaves the right one unevaluated (`k <= n &
// v(k) > 0` reads no element past the end, a call on the right does not
// run).
#pragma once

#include <memory>

namespace MatrixAST {
class CExpression;
}

namespace ParserActions {
// The condition to test for `cond`. Each & and | at its top (parentheses
// and nested & and | looked through) becomes && or || of its operands'
// truths when its left operand is a scalar, and stays element-wise when it
// is an array (in Scilab, an array that decides the result leaves the right
// operand unevaluated as well). A left operand that calls or indexes, unless
// it is a scalar query such as isempty(v), keeps the element-wise operator:
// it would run again to learn its size. Any other condition is returned as
// it is.
std::shared_ptr<MatrixAST::CExpression>
makeBranchCondition(std::shared_ptr<MatrixAST::CExpression> cond, bool scilab = false);
} // namespace ParserActions
