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

class CEmptyStatement : public CTermStatement {
public:
  int32_t NoLines = 0;
  explicit CEmptyStatement(use_make_node t) : CTermStatement(t) {}
  void construct(const CPos &pos, int32_t lines = 0) {
    CStatement::construct(pos);
    NoLines = lines;
  }
  MATRIXAST_CLONE(CEmptyStatement)
};

class CExpressionStatement : public CPrintTermStatement {
public:
  node_shared_ptr<CExpression> Exp;
  bool IsCondition = false;

  explicit CExpressionStatement(use_make_node t) : CPrintTermStatement(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp, bool print);

  MATRIXAST_CLONE(CExpressionStatement)
  void memberlist_changeContainingClass(CNode *owner) override { Exp.changeContainingClass(owner); }
  void memberlist_checkContainingClass(CNode *owner) override { Exp.checkContainingClass(owner); }
  void accept(CNodeVisitor *v) override { v->visit_any(Exp.get(), "Exp"); }
  void accept(CNodeModVisitor *v) override { v->visit_any(Exp, "Exp"); }
};

class CAssignExpression : public CExpression {
public:
  node_shared_ptr<CExpression> Left;
  node_shared_ptr<CExpression> Right;

  explicit CAssignExpression(use_make_node t) : CExpression(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> left,
                 std::shared_ptr<CExpression> right);

  MATRIXAST_CLONE(CAssignExpression)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

class CAssignStatement : public CPrintTermStatement {
public:
  node_shared_ptr<CAssignExpression> Exp;

  explicit CAssignStatement(use_make_node t) : CPrintTermStatement(t) {}
  void construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp, bool print);

  MATRIXAST_CLONE(CAssignStatement)
  void memberlist_changeContainingClass(CNode *owner) override { Exp.changeContainingClass(owner); }
  void memberlist_checkContainingClass(CNode *owner) override { Exp.checkContainingClass(owner); }
  void accept(CNodeVisitor *v) override { v->visit_any(Exp.get(), "Exp"); }
  void accept(CNodeModVisitor *v) override { v->visit_any(Exp, "Exp"); }
};

// The assignment of the loop variable of a for loop.
class CForAssignStatement : public CAssignStatement {
public:
  explicit CForAssignStatement(use_make_node t) : CAssignStatement(t) {}
  MATRIXAST_CLONE(CForAssignStatement)
};

class CBlockBase : public CStatement {
public:
  node_list_shared_ptr<CStatement> Statements;

  explicit CBlockBase(use_make_node t) : CStatement(t) {}

  void memberlist_changeContainingClass(CNode *owner) override {
    Statements.changeContainingClass(owner);
  }
  void memberlist_checkContainingClass(CNode *owner) override {
    Statements.checkContainingClass(owner);
  }
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

class CBlock : public CBlockBase {
public:
  node_shared_ptr<CVariableContainer> Variables;

  explicit CBlock(use_make_node t) : CBlockBase(t) {}
  void construct(const CPos &pos, std::shared_ptr<CStatement> first = nullptr);

  MATRIXAST_CLONE(CBlock)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

// Holds the parameters of one direction of a function.
class CParameterStatement : public CTermStatement {
public:
  EInOut IO = InOut_In;
  node_vector_shared_ptr<CParameterExpression> Param;

  explicit CParameterStatement(use_make_node t) : CTermStatement(t) {}
  void construct(const CPos &pos, EInOut io) {
    CStatement::construct(pos);
    IO = io;
  }

  MATRIXAST_CLONE(CParameterStatement)
  void memberlist_changeContainingClass(CNode *owner) override {
    Param.changeContainingClass(owner);
  }
  void memberlist_checkContainingClass(CNode *owner) override { Param.checkContainingClass(owner); }
  void accept(CNodeVisitor *v) override {
    for (auto &p : Param)
      v->visit_any(p.get(), "Param");
  }
  void accept(CNodeModVisitor *v) override {
    for (auto &p : Param)
      v->visit_any(p, "Param");
  }
};

class CCtrlFlowStatement : public CStatement {
public:
  explicit CCtrlFlowStatement(use_make_node t) : CStatement(t) {}
};

class CLoopStatement : public CCtrlFlowStatement {
public:
  node_shared_ptr<CStatement> Body;
  int64_t WorstCaseTripCount = -1;

  explicit CLoopStatement(use_make_node t) : CCtrlFlowStatement(t) {}

  void memberlist_changeContainingClass(CNode *owner) override {
    Body.changeContainingClass(owner);
  }
  void memberlist_checkContainingClass(CNode *owner) override { Body.checkContainingClass(owner); }
  void accept(CNodeVisitor *v) override {
    if (Body)
      v->visit_any(Body.get(), "Body");
  }
  void accept(CNodeModVisitor *v) override {
    if (Body)
      v->visit_any(Body, "Body");
  }
};

// A for loop; the loop variable is assigned by its CForAssignStatement.
class CForStatement : public CLoopStatement {
public:
  node_shared_ptr<CStatement> Range;
  node_shared_ptr<CStatement> Assign;

  explicit CForStatement(use_make_node t) : CLoopStatement(t) {}
  void construct(const CPos &pos, std::shared_ptr<CStatement> range,
                 std::shared_ptr<CStatement> assign, std::shared_ptr<CStatement> body);

  MATRIXAST_CLONE(CForStatement)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

} // namespace MatrixAST
