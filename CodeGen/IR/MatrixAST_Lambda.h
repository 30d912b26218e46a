// Expressions computed by statements, and the block that keeps hoisted
// statements of a branch inside it.
#pragma once

#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

// The value of Exp after the statements of Stmts ran. Before C output the
// statements leave the enclosing expression.
class CLambdaExpr : public TNode<CLambdaExpr, CExpression> {
public:
  // Where the statements go: bit 0 after (else before) the statement,
  // bit 1 in the early run (else the late one).
  enum EPlacement : int32_t {
    Placement_BeforeLate = 0,
    Placement_AfterLate = 1,
    Placement_BeforeEarly = 2,
    Placement_AfterEarly = 3,
  };

  node_shared_ptr<CExpression> Exp;
  node_shared_ptr<CBlock> Stmts;
  int32_t Placement = Placement_BeforeLate;

  explicit CLambdaExpr(use_make_node t) : TNode(t) {}
  // With a result expression the lambda takes a copy of its format.
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp = nullptr);

  template <class V> void members(V &v) {
    v(Exp, "Exp", Member_Optional);
    v(Stmts, "Stmts");
  }
  void setExp(std::shared_ptr<CExpression> exp);
};

// A branch body made by the lambda hoisting: early statements of the
// lambdas inside it stay inside it.
class CLambdaOutLoopBlock : public TNode<CLambdaOutLoopBlock, CBlock> {
public:
  explicit CLambdaOutLoopBlock(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos) { CBlock::construct(pos); }
};

} // namespace MatrixAST
