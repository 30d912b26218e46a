// Factories of the control statements that the grammar builds, and of the
// comparisons that a switch turns into.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Return.h"

namespace MatrixAST {

// left = right as the grammar reads it: the tree make_assignstatement builds,
// with every expression of both sides linked to the statement before the
// statement takes them, by a walk that knows the classes the grammar makes
// most often; the statement's own walk then finds them linked.
std::shared_ptr<CAssignStatement> make_parsedassignment(const CPos &pos,
                                                        std::shared_ptr<CExpression> left,
                                                        std::shared_ptr<CExpression> right,
                                                        bool print);

// Clears the display of every statement below `block`: Scilab shows no
// result of a function body's statements, whatever ends them.
void silenceResults(CBlock &block);

std::shared_ptr<CIfStatement> make_ifstatement(const CPos &pos);
std::shared_ptr<CWhileStatement> make_whilestatement(const CPos &pos,
                                                     std::shared_ptr<CExpression> cond,
                                                     std::shared_ptr<CBlock> block);
// assignPos: where the loop variable is assigned (the "=").
std::shared_ptr<CForStatement> make_forstatement(const CPos &pos, const CPos &assignPos,
                                                 std::shared_ptr<CExpression> var,
                                                 std::shared_ptr<CExpression> range,
                                                 std::shared_ptr<CBlock> block);
std::shared_ptr<CBreakStatement> make_breakstatement(const CPos &pos);
std::shared_ptr<CContinueStatement> make_continuestatement(const CPos &pos);
std::shared_ptr<CReturnStatement> make_returnstatement(const CPos &pos);

// The condition of one switch case: the switch value equals the case value
// as a whole (false when the sizes differ).
std::shared_ptr<CExpression> make_caseequal(const CPos &pos, std::shared_ptr<CExpression> value,
                                            std::shared_ptr<CExpression> caseValue);
// a || b: a cell case matches when any of its values does.
std::shared_ptr<CExpression> make_caseor(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b);

} // namespace MatrixAST
