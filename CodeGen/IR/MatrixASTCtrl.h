// Conditional and loop statements, break and continue, and the references
// of a for loop to its own range.
#pragma once

#include <map>
#include <optional>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

class CForStatement;
class CLoopStatement;

// A branching condition: of an if branch, a while loop or a for loop.
class CCondStatement : public TNode<CCondStatement, CTermStatement> {
public:
  node_shared_ptr<CExpression> Cond;

  explicit CCondStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> cond);

  template <class V> void members(V &v) { v(Cond, "Cond"); }
};

// if / elseif / else: an ordered list of branches; an else branch has the
// condition 1.
class CIfStatement : public TNode<CIfStatement, CCtrlFlowStatement> {
public:
  // One branch: the condition statement (or a basic block ending in it)
  // and the body.
  class CCondBody : public INodeMember {
  public:
    node_shared_ptr<CStatement> Cond;
    node_shared_ptr<CBlock> Body;

    CCondBody() = default;
    CCondBody(std::shared_ptr<CStatement> cond, std::shared_ptr<CBlock> body);
    CCondBody(CNode *owner, const CCondBody &o);
    CCondBody(const CCondBody &o) = default;
    CCondBody &operator=(const CCondBody &o) = default;

    void changeContainingClass(CNode *owner);
    void checkContainingClass(CNode *owner) const;
    template <class V> void members(V &v) {
      v(Cond, "Cond");
      v(Body, "Body");
    }

    std::shared_ptr<CCondStatement> getCond() const;
    // The condition is a known constant of that truth value.
    bool isConst(bool value) const;
  };

  node_vector<CCondBody, CCondBody> CondBodies;

  explicit CIfStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos);

  template <class V> void members(V &v) { v(CondBodies, "CondBodies"); }

  // A non-scalar condition is reduced to one truth value first.
  void AddIf(const CPos &pos, std::shared_ptr<CExpression> cond, std::shared_ptr<CBlock> body);
  void AddElse(const CPos &pos, std::shared_ptr<CBlock> body);
  void EraseIf(size_t index);
  // Drops branches with constant conditions and empty trailing branches;
  // returns the statement to put in place of this one. `changed` may be null.
  std::shared_ptr<CStatement> EliminateDeadCode(bool *changed);
};

// Leaves or continues a loop; the loop keeps a registry of these.
template <class Derived> class TLoopJump : public TNode<Derived, CJumpStatement> {
public:
  node_weak_ptr<CLoopStatement> LoopStmt;
  int32_t LoopStmtId = -1;

  explicit TLoopJump(use_make_node t) : TNode<Derived, CJumpStatement>(t) {}
  ~TLoopJump() override { setLoopStmt(nullptr); }
  void construct(const CPos &pos) { CStatement::construct(pos); }
  void setLoopStmt(std::shared_ptr<CLoopStatement> loop);
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

class CBreakStatement : public TLoopJump<CBreakStatement> {
public:
  explicit CBreakStatement(use_make_node t) : TLoopJump(t) {}
};

class CContinueStatement : public TLoopJump<CContinueStatement> {
public:
  explicit CContinueStatement(use_make_node t) : TLoopJump(t) {}
};

class CLoopStatement : public TNodeBase<CLoopStatement, CCtrlFlowStatement> {
public:
  std::map<int32_t, node_weak_ptr<CBreakStatement>> Breaks;
  std::map<int32_t, node_weak_ptr<CContinueStatement>> Continues;
  node_shared_ptr<CStatement> Body;
  int64_t WorstCaseTripCount = -1;

  explicit CLoopStatement(use_make_node t) : TNodeBase(t) {}

  template <class V> void members(V &v) { v(Body, "Body", Member_Optional); }

  // The bounded upper extent of `dim` of the expression's size, if any.
  void setWorstCaseTripCount_FromSize(plain_ptr<CExpression> e, dim_t dim);
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;

  // The registry of a jump class.
  std::map<int32_t, node_weak_ptr<CBreakStatement>> &registry(CBreakStatement *) { return Breaks; }
  std::map<int32_t, node_weak_ptr<CContinueStatement>> &registry(CContinueStatement *) {
    return Continues;
  }
};

class CWhileStatement : public TNode<CWhileStatement, CLoopStatement> {
public:
  node_shared_ptr<CStatement> Cond;

  explicit CWhileStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> cond,
                 std::shared_ptr<CStatement> body);

  template <class V> void members(V &v) { v(Cond, "Cond"); }
  std::shared_ptr<CCondStatement> getCond() const;
};

// The per-iteration assignment of a for loop's variable.
class CForAssignStatement : public TNode<CForAssignStatement, CAssignStatement> {
public:
  explicit CForAssignStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp, bool print = false) {
    CAssignStatement::construct(pos, exp, print);
  }
};

// A reference of a for loop's own statements to its range or its current
// iteration number.
class CForReference : public TNode<CForReference, CTermExpression> {
public:
  enum EType : int32_t { Type_Range = 0, Type_Size = 1, Type_Iterator = 2 };

  int32_t Type = Type_Range;
  node_weak_ptr<CForStatement> ForStmt;
  int32_t ForStmtId = -1;

  explicit CForReference(use_make_node t) : TNode(t) {}
  ~CForReference() override;
  void construct(const CPos &pos, std::shared_ptr<CForStatement> forStmt, int32_t type);

  void setForStmt(std::shared_ptr<CForStatement> forStmt);
  std::shared_ptr<CExpression> getRefExp() const;
  static std::string type2Str(int32_t type);
  std::string getInfo() const override;
  void check() override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

// for variable = range: the initial, test and per-iteration statements are
// spelt out as ordinary statements.
class CForStatement : public TNode<CForStatement, CLoopStatement> {
public:
  node_shared_ptr<CStatement> Range;
  node_shared_ptr<CStatement> AssignZero;
  node_shared_ptr<CStatement> CondFirst;
  node_shared_ptr<CStatement> Assign;
  node_shared_ptr<CStatement> Cond;
  std::map<int32_t, node_weak_ptr<CForReference>> ForReferences;

  explicit CForStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, const CPos &headerPos, std::shared_ptr<CExpression> variable,
                 std::shared_ptr<CExpression> range, std::shared_ptr<CStatement> body);

  template <class V> void members(V &v) {
    v(Range, "Range");
    v(AssignZero, "AssignZero");
    v(CondFirst, "CondFirst");
    v(Assign, "Assign");
    v(Cond, "Cond");
  }

  std::shared_ptr<CExpression> getRange() const;
  std::shared_ptr<CColonVector> getColonRange() const;
  // An integer colon range that counts upwards.
  bool useColonVectorAsIterator() const;
  std::shared_ptr<CExpression> getVar() const;
  std::shared_ptr<CForAssignStatement> getAssign() const;
  std::shared_ptr<CCondStatement> getCondFirst() const;
  std::shared_ptr<CCondStatement> getCond() const;
  void post_clone_map(SCloneInfo &info) override;
};

// The statement a slot stands for: a basic block stands for its last one.
std::shared_ptr<CStatement> skipBlock(const std::shared_ptr<CStatement> &s);

} // namespace MatrixAST
