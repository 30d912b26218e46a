// Computes the side-effect classes still unknown in a tree. A node's class
// is the largest class of its children and its own effect; known classes
// end the descent.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "CodeGen/IR/MatrixASTVar.h"

// Copies a variable when made and writes the copy back when it ends.
template <class T> class CPreserveVariable {
public:
  explicit CPreserveVariable(T &var) : m_Var(var), m_Saved(var) {}
  ~CPreserveVariable() { m_Var = std::move(m_Saved); }
  CPreserveVariable(const CPreserveVariable &) = delete;
  CPreserveVariable &operator=(const CPreserveVariable &) = delete;

private:
  T &m_Var;
  T m_Saved;
};

class CVisitor_UpdateSideEffects : public MatrixAST::CNodeVisitor {
public:
  struct SContext {
    // The classes collected for the node being computed.
    std::vector<MatrixAST::ESideEffects> SideEffects;
    // The functions whose computation is in progress.
    std::set<MatrixAST::CNode *, MatrixAST::compare_node_by_id_less> Path;
  };

  SContext Context;

  // Receives the class of every node met, when given.
  using sink_t = std::function<void(MatrixAST::CNode *node, MatrixAST::ESideEffects cls)>;
  explicit CVisitor_UpdateSideEffects(sink_t sink) : m_Sink(std::move(sink)) {}

  // The class field of an expression, statement or function; false for any
  // other node. An expression keeps its class in a bit field, so the field
  // is read and written through its node.
  class CVar {
  public:
    CVar(MatrixAST::CNode *node, uint32_t kind) : Node(node), Kind(kind) {}
    explicit operator bool() const { return Kind != 0; }
    MatrixAST::ESideEffects get() const;
    void set(MatrixAST::ESideEffects cls) const;

  private:
    MatrixAST::CNode *Node;
    uint32_t Kind;
  };
  static CVar getSideEffectsVar(MatrixAST::plain_ptr<MatrixAST::CNode> node);

  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  void compute(MatrixAST::CNode *node, const CVar &var);

  sink_t m_Sink;
};
