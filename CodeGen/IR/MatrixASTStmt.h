// Statements and blocks.
#pragma once

#include <list>

#include "CodeGen/IR/DimList.h"
#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

enum EInsertPos : int32_t {
  Begin = 0,
  End = 1,
  Before = 2,
  After = 3,
};

class CStatement : public CNode {
public:
  int32_t ProfileKind = 0;
  ESideEffects SideEffects = SideEffects_Unknown;
  std::vector<node_weak_ptr<CExpression>> Annotations;
  bool Ignore = false;
  bool EvaluateIgnored = false;
  bool NoAssign = false;
  // The statement's assertions are covered by an earlier check.
  bool PiCovered = false;
  // Name resolution made no call and met no "end" or ":" index below the
  // statement: the walks of the parser pass that act on those pass it by.
  bool NoCallsOrKeywords = false;

  explicit CStatement(use_make_node t) : CNode(t) {}
  void construct(const CPos &pos) {
    CNode::construct();
    Pos = pos;
    SideEffects = SideEffects_Unknown;
  }

  std::shared_ptr<CFuncCallSpecial> getAnnotation(ESpecialFuncType kind) const;
  std::vector<std::shared_ptr<CFuncCallSpecial>> getAnnotations(ESpecialFuncType kind) const;
  std::shared_ptr<CFuncCallSpecial> popAnnotation(ESpecialFuncType kind);
  void addAnnotations(const std::vector<node_weak_ptr<CExpression>> &list);
  void moveAnnotations(std::vector<node_weak_ptr<CExpression>> &list);

  void insertBefore(std::shared_ptr<CStatement> stmt);
  void insertAfter(std::shared_ptr<CStatement> stmt, int32_t linesA = 0, int32_t linesB = 0);
  void removeFromParent();

  // Links an expression child and everything below it to this statement.
  void member_assigned(plain_ptr<CNode> child, EChildLinks links = ChildLinks_Unknown) override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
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

// A comment line in the generated code; kind 1 echoes the statement's
// source line after the text.
class CCommentStatement : public TNode<CCommentStatement, CTermStatement> {
public:
  int32_t CommentKind = 0;
  std::string Comment;

  explicit CCommentStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, int32_t kind, std::string text) {
    CStatement::construct(pos);
    CommentKind = kind;
    Comment = std::move(text);
  }
  std::string getInfo() const override { return getClassName() + "<" + Comment + ">"; }
};

class CExpressionStatement : public TNode<CExpressionStatement, CPrintTermStatement> {
public:
  node_shared_ptr<CExpression> Exp;
  // Holds a control condition; never dropped as unused.
  bool IsCondition = false;

  explicit CExpressionStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp, bool print);

  bool isUserCall() const;
  bool isSpecialFunction() const;
  bool isPragma() const;

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

class CAssignExpression : public TNode<CAssignExpression, CExpression> {
public:
  node_shared_ptr<CExpression> Left;
  node_shared_ptr<CExpression> Right;
  // Pairs of dimensions of the two sides, from the size post-processing.
  CDimList LeftDims;
  CDimList RightDims;
  bool DimsMapped = false;

  explicit CAssignExpression(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> left,
                 std::shared_ptr<CExpression> right);

  std::shared_ptr<CVariableRef> getLeftVar() const;
  // The reading counterpart of an l-value.
  static std::shared_ptr<CExpression> lvalue2rvalue(std::shared_ptr<CExpression> lvalue);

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

std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CExpression> left,
                                                       std::shared_ptr<CExpression> right,
                                                       bool print);
std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CVariable> var,
                                                       std::shared_ptr<CExpression> right);
// Computes the formats of the new assignment and of its left side in place.
std::shared_ptr<CAssignStatement> make_assignstatement_fmt(const CPos &pos,
                                                           std::shared_ptr<CExpression> left,
                                                           std::shared_ptr<CExpression> right);
// Casts the right side to the variable's data type where they differ.
std::shared_ptr<CAssignStatement> make_assignstatement_cast(const CPos &pos,
                                                            std::shared_ptr<CVariable> var,
                                                            std::shared_ptr<CExpression> right);

class CBlockBase : public TNodeBase<CBlockBase, CStatement> {
public:
  node_list_shared_ptr<CStatement> Statements;

  explicit CBlockBase(use_make_node t) : TNodeBase(t) {}
  ~CBlockBase() override;

  template <class V> void members(V &v) { v(Statements, "Statements"); }

  void InsertStmts(EInsertPos pos, int32_t lines,
                   const std::vector<std::shared_ptr<CStatement>> &stmts,
                   plain_ptr<CStatement> reference = nullptr);
  void InsertStmts(EInsertPos pos, int32_t lines, std::shared_ptr<CStatement> stmt,
                   plain_ptr<CStatement> reference = nullptr);
  void InsertStmts(EInsertPos pos, int32_t lines,
                   const std::list<std::shared_ptr<CStatement>> &stmts,
                   plain_ptr<CStatement> reference = nullptr);
  void removeNull();
};

class CBlock : public TNode<CBlock, CBlockBase> {
public:
  node_shared_ptr<CVariableContainer> Variables;

  static constexpr bool OwnMembersFirst = true;
  explicit CBlock(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CStatement> first = nullptr);

  template <class V> void members(V &v) { v(Variables, "Variables"); }

  int32_t getMaxEmptyLines() const;
  void mergeEmptyLines(bool useMax);
  void removeUnnecessaryChildBlocks();
};

// clear: the listed variables are undefined afterwards. Makes no code.
class CClearStatement : public TNode<CClearStatement, CTermStatement> {
public:
  node_vector_shared_ptr<CExpression> VarList;

  explicit CClearStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, const std::vector<std::shared_ptr<CExpression>> &list);

  template <class V> void members(V &v) { v(VarList, "VarList"); }
};

// The old value of the variable dies here: the statement that follows
// overwrites all of it without reading it. The reference is a pseudo one, so
// it neither uses nor defines the variable.
class CVarKillStatement : public TNode<CVarKillStatement, CTermStatement> {
public:
  node_shared_ptr<CVariableRef> Vref;

  explicit CVarKillStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CVariableRef> ref);

  template <class V> void members(V &v) { v(Vref, "Vref"); }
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
  void check() override;
};

// Base of break, continue and return.
class CJumpStatement : public CTermStatement {
public:
  explicit CJumpStatement(use_make_node t) : CTermStatement(t) {}
};

class CCtrlFlowStatement : public CStatement {
public:
  explicit CCtrlFlowStatement(use_make_node t) : CStatement(t) {}
};

} // namespace MatrixAST
