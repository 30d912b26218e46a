/*
 * Builds a for statement over a half-open range by turning the excluded end into the inclusive
 * last value of a colon vector.
 */
#include "CodeGen/Ops/OpMatrixProductLoop.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace MatrixOperators {

std::shared_ptr<CLoopStatement> makeCountedLoop(const CPos &pos, std::shared_ptr<CVariable> var,
                                                std::shared_ptr<CExpression> begin,
                                                std::shared_ptr<CExpression> end,
                                                std::shared_ptr<CStatement> body) {
  // A colon range includes its last value: begin 0 and end 3 give 0:2, three passes, while end 0
  // gives 0:-1, none.
  auto last = makeop_scalar_binary(pos, ScalarOperators::Sub, end, make_constsize(pos, 1),
                                   Language_Unknown);
  auto range = make_node<CColonVector>(pos, begin, last);
  auto ref = make_node<CVariableRef>(pos, var, UseDef_Def);
  return make_node<CForStatement>(pos, pos, ref, range, body);
}

} // namespace MatrixOperators
