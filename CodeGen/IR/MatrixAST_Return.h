// The return statement; it may return a value.
#pragma once

#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

class CReturnStatement : public TNode<CReturnStatement, CJumpStatement> {
public:
  node_shared_ptr<CExpression> Exp;

  explicit CReturnStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp = nullptr);

  template <class V> void members(V &v) { v(Exp, "Exp", Member_Optional); }
};

} // namespace MatrixAST
