#include "CodeGen/Frontend/StatementActions.h"

#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"

namespace MatrixAST {

std::shared_ptr<CIfStatement> make_ifstatement(const CPos &pos) {
  return make_node<CIfStatement>(pos);
}

std::shared_ptr<CWhileStatement> make_whilestatement(const CPos &pos,
                                                     std::shared_ptr<CExpression> cond,
                                                     std::shared_ptr<CBlock> block) {
  return make_node<CWhileStatement>(pos, cond, block);
}

std::shared_ptr<CForStatement> make_forstatement(const CPos &pos, const CPos &assignPos,
                                                 std::shared_ptr<CExpression> var,
                                                 std::shared_ptr<CExpression> range,
                                                 std::shared_ptr<CBlock> block) {
  return make_node<CForStatement>(pos, assignPos, var, range, block);
}

std::shared_ptr<CBreakStatement> make_breakstatement(const CPos &pos) {
  return make_node<CBreakStatement>(pos);
}

std::shared_ptr<CContinueStatement> make_continuestatement(const CPos &pos) {
  return make_node<CContinueStatement>(pos);
}

std::shared_ptr<CReturnStatement> make_returnstatement(const CPos &pos) {
  return make_node<CReturnStatement>(pos);
}

std::shared_ptr<CExpression> make_caseequal(const CPos &pos, std::shared_ptr<CExpression> value,
                                            std::shared_ptr<CExpression> caseValue) {
  return MatrixOperators::makeop_equal(pos, value, caseValue);
}

std::shared_ptr<CExpression> make_caseor(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b) {
  return MatrixOperators::makeop_binary_shortcircuit(pos, ParserActions::LogicalOrSC, a, b);
}

} // namespace MatrixAST
