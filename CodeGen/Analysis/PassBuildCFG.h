// Control-flow graph of a function in basic-block form: built on a
// statement-level edge map, then turned into edge nodes; maintenance
// operations for passes that insert statements into a function that has
// its graph; removal of the graph.
#pragma once

#include <map>
#include <set>
#include <unordered_map>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"

// Statement-level edge map: compound statements stand for their whole
// extent until they are replaced by their parts. A statement's edges are
// ordered by node id, and Apply makes the edges in id order, so that the
// graph comes out the same on every run; the statements themselves are
// found by address.
class CCFG {
public:
  using CTypeSet = MatrixAST::CCtrlFlowEdge::CTypeSet;
  using stmt_t = MatrixAST::CStatement *;
  using edgemap_t = std::map<stmt_t, CTypeSet, MatrixAST::compare_node_by_id_less>;
  using stmtset_t = std::set<stmt_t, MatrixAST::compare_node_by_id_less>;

  struct SCFGInfo {
    edgemap_t Next;
    edgemap_t Prev;
  };

  std::unordered_map<stmt_t, SCFGInfo> CFG;

  void insert(stmt_t from, stmt_t to, CTypeSet set = CTypeSet());
  void insert(const stmtset_t &froms, const stmtset_t &tos, CTypeSet set = CTypeSet());
  void insert(const edgemap_t &froms, const stmtset_t &tos);
  void remove(stmt_t from, stmt_t to);
  void remove(const stmtset_t &froms, const stmtset_t &tos);
  // Edges leaving s leave from n instead, with `extra` added to their kinds.
  void moveout(stmt_t s, stmt_t n, CTypeSet extra = CTypeSet());
  // Edges entering s enter n instead.
  void movein(stmt_t s, stmt_t n);

  edgemap_t next(stmt_t s) const;
  edgemap_t prev(stmt_t s) const;

  // Turns the map into edge nodes between basic blocks.
  void Apply();

  static stmtset_t makeset(const edgemap_t &map);
  static stmtset_t makeset(stmt_t s);
};

// Replaces each compound statement of the map by its parts, top-down.
class CVisitor_CalcCFG : public MatrixAST::CNodeModVisitor {
public:
  // The walk adds to the lists it visits, never replaces a node in its slot.
  explicit CVisitor_CalcCFG(CCFG &cfg) : m_CFG(cfg) { LeavesVisitedSlots = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  void visitLoop(MatrixAST::CLoopStatement *loop);
  void visitIf(MatrixAST::CIfStatement *s);
  void visitBB(MatrixAST::CBasicBlock *bb);

  CCFG &m_CFG;
};

// Builds the control-flow graph.
class CPassBuildCFG : public CPassFunc {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;

  static void Maintain_InsertBBBefore(std::shared_ptr<MatrixAST::CStatement> stmt,
                                      std::shared_ptr<MatrixAST::CBasicBlock> bb);
  static void Maintain_InsertBBAfter(std::shared_ptr<MatrixAST::CStatement> stmt,
                                     std::shared_ptr<MatrixAST::CBasicBlock> bb);
  static void Maintain_InsertStmtBefore(std::shared_ptr<MatrixAST::CStatement> stmt,
                                        std::shared_ptr<MatrixAST::CStatement> newStmt);
  static void Maintain_InsertStmtAfter(std::shared_ptr<MatrixAST::CStatement> stmt,
                                       std::shared_ptr<MatrixAST::CStatement> newStmt);
};

// Removes the control-flow graph. It replaces no node: the read-only walk
// spares the count changes of holding each child. With `noLambdas` (the
// tree holds no statement expression, the one expression with a block)
// expressions, formats and variable lists are passed by.
class CVisitor_RemoveCFG : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_RemoveCFG(bool noLambdas = false) : PassExpressions(noLambdas) {
    SkipBareFormats = true;
  }
  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  bool PassExpressions;
};
