// Whole-program dead-code elimination by mark and sweep over the SSA form,
// followed by the removal of function parameters nothing needs any more.
// It also runs on the C-level tree of the C simplification, so it knows no
// more of the nodes than statements, assignments, calls and parameters.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace MatrixAST {
class CNode;
class CExpression;
class CFunction;
class CParameterExpression;
class CTranslationUnit;
template <class T> class node_vector_shared_ptr;
} // namespace MatrixAST

namespace SSA {
class CRemoveDefs;
} // namespace SSA

class CPassOptimize_DeadCode_MarkSweep {
public:
  struct SLattice;
  // By the id of the lattice's node, so that every walk over a set is the
  // same from run to run.
  struct SLatticeLess {
    bool operator()(const SLattice *a, const SLattice *b) const;
  };
  struct SLattice {
    MatrixAST::CNode *Node = nullptr;
    std::set<SLattice *, SLatticeLess> Deps;
    bool Live = false;
  };

  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

  // Builds the lattices and their dependencies.
  void insert(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // b needs a.
  void insertDep(MatrixAST::CNode *a, MatrixAST::CNode *b);
  // The lattice of the node or of its nearest ancestor that has one.
  SLattice *findLattice(MatrixAST::CNode *node) const;
  SLattice *addLattice(MatrixAST::CNode *node, bool live);
  void mark();
  void sweep(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // The expression may go: its lattice is dead and nothing else keeps it.
  bool canRemoveExp(MatrixAST::CExpression *e) const;

  const std::deque<SLattice> &lattices() const { return m_List; }
  // Whether a statement may lie inside an expression (a statement
  // expression, the calls of a function handle): until insert found none,
  // the sweep looks into every expression.
  bool expressionsHoldStatements() const { return m_ExpressionsHoldStatements; }

  // Removes the unused input, then output parameters of f; the count.
  // With `repairs`, the SSA repairs of the callers share their builders.
  static size_t removeUnusedParameter(std::shared_ptr<MatrixAST::CFunction> f,
                                      SSA::CRemoveDefs *repairs = nullptr);
  static size_t
  removeUnusedParameter(std::shared_ptr<MatrixAST::CFunction> f,
                        MatrixAST::node_vector_shared_ptr<MatrixAST::CParameterExpression> &list,
                        SSA::CRemoveDefs *repairs = nullptr);
  // Repeats the removal over every function until nothing goes.
  static void removeUnusedParameters(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

private:
  // One lattice for every statement and side of a unit: in chunks, where
  // their addresses stay, not one allocation each.
  std::deque<SLattice> m_List;
  // Looked up for every node up the parents of every use: hashed.
  std::unordered_map<const MatrixAST::CNode *, SLattice *> m_Map;
  // While the dependencies are built the tree and the lattices stay put:
  // the nodes of a long climb keep the lattice found above them, so that
  // the uses down a deep expression do not each climb all of it.
  mutable std::unordered_map<const MatrixAST::CNode *, SLattice *> m_Climbed;
  bool m_KeepClimbs = false;
  bool m_ExpressionsHoldStatements = true;
};
