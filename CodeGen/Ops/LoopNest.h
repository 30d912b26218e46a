// Nests of counted loops that operator lowerings put inside a lambda
// expression when one element needs a loop of its own (reductions, whole-
// array comparisons).
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Types/DataType.h"

namespace MatrixAST {
class CFunction;
class CCRangeLoop;
class CLambdaExpr;

// Appends n >= 1 nested counted loops over new variables "i" of `type` to
// the lambda's statements; `loops` (empty on entry) receives them, outermost
// first. The bounds are placeholders the caller sets; the element
// computation goes into the body of the last loop.
void insertLoopNest(CLambdaExpr &lambda, int n, const CPos &pos,
                    std::shared_ptr<CFunction> function,
                    std::vector<std::shared_ptr<CCRangeLoop>> &loops, const CDataType &type);

} // namespace MatrixAST
