// Postdominance among the basic blocks of a control flow graph, with the
// blocks without successors as its exits: answers "does every path from
// one block leave through another" in the depth of the tree instead of a
// walk of the graph per question.
#pragma once

#include <unordered_map>
#include <vector>

namespace MatrixAST {
class CBasicBlock;
} // namespace MatrixAST

class CBlockPostDominators {
public:
  // The graph is every block reachable from `blocks`; it must not change
  // while the object is in use.
  explicit CBlockPostDominators(const std::vector<MatrixAST::CBasicBlock *> &blocks);

  bool contains(const MatrixAST::CBasicBlock *bb) const { return m_Index.count(bb) != 0; }
  // Every path from `from` passes `through` before it reaches an exit; true
  // also where `from` reaches no exit at all. Both blocks must be contained.
  bool allPathsPass(const MatrixAST::CBasicBlock *from,
                    const MatrixAST::CBasicBlock *through) const;
  // The same question answered by a walk of the graph, for blocks outside
  // any tree: a forward walk that avoids `through` never reaches a block
  // without successors. False when either block is missing.
  static bool allPathsPassByWalk(MatrixAST::CBasicBlock *from, MatrixAST::CBasicBlock *through);

private:
  std::unordered_map<const MatrixAST::CBasicBlock *, int> m_Index;
  // Postorder number in the reversed graph walked from the virtual exit
  // (the last index); -1 for a block that reaches no exit.
  std::vector<int> m_Order;
  std::vector<int> m_IDom;
};
