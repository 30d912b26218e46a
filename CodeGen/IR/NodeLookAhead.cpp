#include "CodeGen/IR/NodeLookAhead.h"

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/NodeClassCache.h"

namespace MatrixAST {

namespace {

// Nodes are a few cache lines each; their members can lie in any of them.
constexpr size_t FetchedBytes = 384;

void fetch(const CNode *n) { prefetchBytes(n, FetchedBytes); }

uint32_t isBlock(const CNode *n) { return dyn_cast<const CBlockBase>(n) != nullptr; }

// Collects the children of a node without going further.
class CVisitor_Children : public CNodeVisitor {
public:
  explicit CVisitor_Children(std::vector<CNode *> &out) : m_Out(out) {}
  void visit(CNode *node, const char *) override {
    fetch(node);
    m_Out.push_back(node);
  }

private:
  std::vector<CNode *> &m_Out;
};

// A level wider than this is left unopened: fetching it would push out
// what the walk is about to use.
constexpr size_t MaxLevel = 64;

} // namespace

void CNodeLookAhead::start(const list_t &statements) {
  m_Next = statements.begin();
  m_End = statements.end();
  m_Active = true;
  for (auto &l : m_Level)
    l.clear();
  m_Oldest = 0;
  m_Count = 0;
  while (m_Count < Distance && m_Next != m_End)
    enter();
}

void CNodeLookAhead::enter() {
  auto &slot = m_Level[(m_Oldest + m_Count) % Distance];
  slot.clear();
  if (CNode *n = m_Next->get()) {
    fetch(n);
    slot.push_back(n);
  }
  ++m_Next;
  ++m_Count;
}

void CNodeLookAhead::step() {
  if (!m_Active || m_Count == 0)
    return;
  // The walk takes the oldest statement now.
  m_Level[m_Oldest].clear();
  m_Oldest = (m_Oldest + 1) % Distance;
  --m_Count;
  // Every statement ahead opens one more level: its nodes were asked for
  // a step ago, their children are asked for now. Nested blocks have a
  // look-ahead of their own when the walk gets there.
  for (size_t i = 0; i < m_Count; ++i) {
    auto &slot = m_Level[(m_Oldest + i) % Distance];
    if (slot.empty())
      continue;
    m_Scratch.clear();
    CVisitor_Children children(m_Scratch);
    for (CNode *n : slot)
      if (!TNodeClassCache<&isBlock>::get(n) && m_Scratch.size() < MaxLevel)
        n->accept(&children);
    slot.swap(m_Scratch);
  }
  if (m_Next != m_End)
    enter();
}

} // namespace MatrixAST
