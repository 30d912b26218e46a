// Turns pieces of the program into propagation records and links them, so
// that a change of one node wakes exactly the nodes that read it; starts
// the iteration-wise propagation of loops marked for pre-execution.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

namespace MatrixAST {
class CCtrlFlowEdge;
class CStatement;
class CFuncCallHandle;
class CFuncCallSpecial;
} // namespace MatrixAST

namespace SCC {

class CVisitor_DependencyAnalysis : public MatrixAST::CNodeModVisitor {
public:
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> Function;
    MatrixAST::CBasicBlock *BB = nullptr;
    CExpInfoContainer *Container = nullptr;
    bool InFormat = false;
  };
  struct SDelayed {
    MatrixAST::CNode *Node;
    MatrixAST::CNode *DepNode;
    EDepType Type;
  };

  SContext Context;
  std::vector<SDelayed> Delayed;
  // The node whose children are being visited, and its record when it is
  // an expression: nearly every node finds its parent and the parent's
  // record here, without a counted copy of its parent link or a search.
  MatrixAST::CNode *Holder = nullptr;
  CNodeInfo *HolderRecord = nullptr;

  CVisitor_DependencyAnalysis(CExpInfoContainer *container,
                              std::shared_ptr<MatrixAST::CFunction> function);

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  void start(std::shared_ptr<MatrixAST::CNode> node, bool childrenOnly,
             MatrixAST::plain_ptr<MatrixAST::CBasicBlock> bb);
  void insertDepDelayed(MatrixAST::CNode *node, MatrixAST::CNode *depNode, EDepType type);
  void finish();

private:
  void visitChildren(MatrixAST::CNode &node) { node.accept(this); }
  // Each with the slot that holds the node, whose reference the records share.
  void visitExpression(const std::shared_ptr<MatrixAST::CNode> &node, MatrixAST::CExpression &e,
                       MatrixAST::CNode *parentLink, EDepType linkKind);
  // The expression a node's record links to (null for none), and the kind.
  MatrixAST::CNode *linkOf(const MatrixAST::CNode &node, EDepType &kind) const;
  // The node's children, visited with it as their holder.
  void visitBelow(MatrixAST::CNode &node, CNodeInfo *record);
  void visitEdge(const std::shared_ptr<MatrixAST::CNode> &node, MatrixAST::CCtrlFlowEdge &g);
  void visitStatement(const std::shared_ptr<MatrixAST::CNode> &node, MatrixAST::CStatement &s);
  void startPreExecution(std::shared_ptr<MatrixAST::CStatement> s, CStmtInfo &record,
                         MatrixAST::CFuncCallSpecial &mark);
};

// Per output of a handle call, the expression of its call `index` that
// gives that output's value (shorter when the call gives fewer).
std::vector<MatrixAST::CExpression *> getHandleCallSources(const MatrixAST::CFuncCallHandle &call,
                                                           size_t index);

// Owns one insertion job: subtrees fed in, then finished once.
class CNodeInserter {
public:
  std::shared_ptr<CVisitor_DependencyAnalysis> DepAnalysis;

  CNodeInserter(CExpInfoContainer *container, std::shared_ptr<MatrixAST::CFunction> function);
  ~CNodeInserter();
  CNodeInserter(const CNodeInserter &) = delete;
  CNodeInserter &operator=(const CNodeInserter &) = delete;

  void InsertNodes(std::shared_ptr<MatrixAST::CNode> node, bool childrenOnly,
                   MatrixAST::CBasicBlock *bb);
  void Finish();
};

} // namespace SCC
