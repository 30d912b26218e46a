// Statements and blocks.
#pragma once

#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

class CStatement : public CNode {
public:
  int32_t ProfileKind = 0;
  ESideEffects SideEffects = SideEffects_Unknown;
  std::vector<node_weak_ptr<CExpression>> Annotations;
  bool Ignore = false;
  bool EvaluateIgnored = false;
  bool NoAssign = false;

  explicit CStatement(use_make_node t) : CNode(t) {}
  void construct(const CPos &pos) {
    CNode::construct();
    Pos = pos;
  }

  // Links an expression child and everything below it to this statement.
  void member_assigned(std::shared_ptr<CNode> child) override;
};

class CTermStatement : public CStatement {
public:
  explicit CTermStatement(use_make_node t) : CStatement(t) {}
};

class CPrintTermStatement : public CTermStatement {
public:
  bool Print = false;
  explicit CPrintTermStatement(use_make_node t) : CTermStatement(t) {}
};

class CEmptyStatement : public TNode<CEmptyStatement, CTermStatement> {
public:
  int32_t NoLines = 0;
  explicit CEmptyStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, int32_t lines = 0) {
    CStatement::construct(pos);
    NoLines = lines;
  }
};

class CExpressionStatement : public TNode<CExpressionStatement, CPrintTermStatement> {
public:
  node_shared_ptr<CExpression> Exp;
  bool IsCondition = false;

  explicit CExpressionStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp, bool print);

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

class CAssignExpression : public TNode<CAssignExpression, CExpression> {
public:
  node_shared_ptr<CExpression> Left;
  node_shared_ptr<CExpression> Right;

  explicit CAssignExpression(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> left,
                 std::shared_ptr<CExpression> right);

  template <class V> void members(V &v) {
    v(Left, "Left");
    v(Right, "Right");
  }
};

class CAssignStatement : public TNode<CAssignStatement, CPrintTermStatement> {
public:
  node_shared_ptr<CAssignExpression> Exp;

  explicit CAssignStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp, bool print);

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

class CBlockBase : public TNodeBase<CBlockBase, CStatement> {
public:
  node_list_shared_ptr<CStatement> Statements;

  explicit CBlockBase(use_make_node t) : TNodeBase(t) {}

  template <class V> void members(V &v) { v(Statements, "Statements"); }
};

class CBlock : public TNode<CBlock, CBlockBase> {
public:
  node_shared_ptr<CVariableContainer> Variables;

  static constexpr bool OwnMembersFirst = true;
  explicit CBlock(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CStatement> first = nullptr);

  template <class V> void members(V &v) { v(Variables, "Variables"); }
};

// Holds the parameters of one direction of a function.
class CParameterStatement : public TNode<CParameterStatement, CTermStatement> {
public:
  EInOut IO = InOut_In;
  node_vector_shared_ptr<CParameterExpression> Param;

  explicit CParameterStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EInOut io) {
    CStatement::construct(pos);
    IO = io;
  }

  template <class V> void members(V &v) { v(Param, "Param"); }
};

class CCtrlFlowStatement : public CStatement {
public:
  explicit CCtrlFlowStatement(use_make_node t) : CStatement(t) {}
};

} // namespace MatrixAST
