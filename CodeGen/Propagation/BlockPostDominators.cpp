/*
 * Builds a postdominator tree by solving dominators on the reversed control flow graph from one
 * virtual exit. The constructor numbers the blocks, reverses their edges, takes a postorder and
 * iterates to a fixed point; allPathsPass then only climbs the finished tree. allPathsPassByWalk
 * uses none of that state and searches the graph anew on each call.
 */
#include "CodeGen/Propagation/BlockPostDominators.h"

#include <set>
#include <utility>

#include "CodeGen/IR/MatrixAST_BasicBlock.h"

using MatrixAST::CBasicBlock;

CBlockPostDominators::CBlockPostDominators(const std::vector<CBasicBlock *> &blocks) {
  std::vector<const CBasicBlock *> nodes;
  auto add = [&](const CBasicBlock *bb) {
    // The index is taken before the push, so it equals the block's place in nodes; nulls and
    // duplicates are skipped.
    if (bb && m_Index.emplace(bb, int(nodes.size())).second)
      nodes.push_back(bb);
  };
  for (auto *bb : blocks)
    add(bb);
  // Successors: the graph is closed under them, so that any path from a
  // contained block stays inside.
  std::vector<std::vector<int>> succ;
  std::vector<char> isExit;
  // add() appends to nodes during this loop, so the size is read again each round and references
  // into nodes must not be held.
  for (size_t i = 0; i < nodes.size(); ++i) {
    auto next = nodes[i]->getCFGNextBB();
    isExit.push_back(next.empty());
    std::vector<int> s;
    for (auto &n : next) {
      if (!n)
        continue;
      add(n.get());
      s.push_back(m_Index[n.get()]);
    }
    succ.push_back(std::move(s));
  }
  const int n = int(nodes.size()), exit = n;
  // The reversed graph: the virtual exit leads to every exit block, and
  // each block to its predecessors.
  std::vector<std::vector<int>> pred(size_t(n) + 1);
  for (int i = 0; i < n; ++i) {
    if (isExit[size_t(i)])
      pred[size_t(exit)].push_back(i);
    for (int s : succ[size_t(i)])
      pred[size_t(s)].push_back(i);
  }
  // Postorder of the reversed graph from the virtual exit.
  m_Order.assign(size_t(n) + 1, -1);
  std::vector<int> post;
  std::vector<char> seen(size_t(n) + 1, 0);
  std::vector<std::pair<int, size_t>> stack{{exit, 0}};
  seen[size_t(exit)] = 1;
  while (!stack.empty()) {
    // These refer into the stack: push_back may move it, so k is advanced before and neither is
    // used after.
    auto &[v, k] = stack.back();
    if (k < pred[size_t(v)].size()) {
      int w = pred[size_t(v)][k++];
      if (!seen[size_t(w)]) {
        seen[size_t(w)] = 1;
        stack.push_back({w, 0});
      }
      continue;
    }
    m_Order[size_t(v)] = int(post.size());
    post.push_back(v);
    stack.pop_back();
  }
  // Immediate postdominators (Cooper, Harvey, Kennedy): in the reversed
  // graph a block's predecessors are its successors, and the virtual exit
  // for an exit block.
  m_IDom.assign(size_t(n) + 1, -1);
  // The root is its own parent and must be set first, since blocks without a parent yet are
  // skipped below.
  m_IDom[size_t(exit)] = exit;
  auto intersect = [&](int a, int b) {
    // The lower number climbs until both meet. With 0 to 1 and 2, both to exit block 3, the orders
    // are 0, 1, 2, 3: intersect(2, 1) lifts both to 3.
    while (a != b) {
      while (m_Order[size_t(a)] < m_Order[size_t(b)])
        a = m_IDom[size_t(a)];
      while (m_Order[size_t(b)] < m_Order[size_t(a)])
        b = m_IDom[size_t(b)];
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = post.rbegin(); it != post.rend(); ++it) {
      const int v = *it;
      if (v == exit)
        continue;
      int idom = isExit[size_t(v)] ? exit : -1;
      for (int s : succ[size_t(v)])
        if (m_IDom[size_t(s)] >= 0)
          idom = idom < 0 ? s : intersect(s, idom);
      if (idom != m_IDom[size_t(v)]) {
        m_IDom[size_t(v)] = idom;
        changed = true;
      }
    }
  }
}

bool CBlockPostDominators::allPathsPass(const CBasicBlock *from, const CBasicBlock *through) const {
  if (from == through)
    return true;
  // at() throws for a block that is not contained.
  const int f = m_Index.at(from), t = m_Index.at(through);
  if (m_Order[size_t(f)] < 0)
    return true;
  // Here `from` reaches an exit and `through` does not, so some path misses it.
  if (m_Order[size_t(t)] < 0)
    return false;
  const int exit = int(m_IDom.size()) - 1;
  for (int v = m_IDom[size_t(f)]; v != exit; v = m_IDom[size_t(v)])
    if (v == t)
      return true;
  return false;
}

bool CBlockPostDominators::allPathsPassByWalk(CBasicBlock *from, CBasicBlock *through) {
  if (!from || !through)
    return false;
  if (from == through)
    return true;
  std::set<CBasicBlock *> seen{from};
  std::vector<CBasicBlock *> todo{from};
  while (!todo.empty()) {
    CBasicBlock *bb = todo.back();
    todo.pop_back();
    auto next = bb->getCFGNextBB();
    if (next.empty())
      return false;
    // `through` is never entered, so reaching an exit proves a path around it.
    for (auto &n : next)
      if (n && n.get() != through && seen.insert(n.get()).second)
        todo.push_back(n.get());
  }
  return true;
}
