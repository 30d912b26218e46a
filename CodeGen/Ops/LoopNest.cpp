/*
 * Creates counted loops, links them into a chain and hangs the first one on the lambda, so that
 * the caller has only to set the bounds and fill the innermost body.
 */
#include "CodeGen/Ops/LoopNest.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

namespace MatrixAST {

void insertLoopNest(CLambdaExpr &lambda, int n, const CPos &pos,
                    std::shared_ptr<CFunction> function,
                    std::vector<std::shared_ptr<CCRangeLoop>> &loops, const CDataType &type) {
  // The indexing below and loops.front() count on a list that starts empty and gets at least one
  // loop.
  QTV_ASSERT(n >= 1 && loops.empty() && "n >= 1 && loops.empty()");
  QTV_ASSERT(function && "function");
  for (int j = 0; j < n; ++j) {
    auto var = function->getNewLocalVariableScalar(pos, "i", type, {});
    loops.push_back(make_node<CCRangeLoop>(pos, var, make_const(pos, 0, type),
                                           make_const(pos, 0, type), nullptr));
  }
  // Outermost first: each loop holds the next one, the caller fills the last.
  for (int j = 0; j + 1 < n; ++j)
    loops[size_t(j)]->getBody()->Statements.push_back(loops[size_t(j) + 1]);
  // Only the outermost loop is appended, as it already holds the others. With n = 1 nothing was
  // linked and this loop is also the last.
  lambda.Stmts->Statements.push_back(loops.front());
}

} // namespace MatrixAST
