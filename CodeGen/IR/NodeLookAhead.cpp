#include "CodeGen/IR/NodeLookAhead.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/NodeClassCache.h"

namespace MatrixAST {

namespace {

// Nodes are a few cache lines each; their members can lie in any of them.
constexpr size_t FetchedBytes = 384;

void fetch(const CNode *n) { prefetchBytes(n, FetchedBytes); }

// What the look-ahead does with a node besides opening it.
enum : uint32_t {
  // Not opened: a nested block has a look-ahead of its own.
  Class_Block = 1,
  // Its operation object is asked for too: walks call it at every operator.
  Class_Operator = 2,
};

uint32_t classify(const CNode *n) {
  if (dyn_cast<const CBlockBase>(n))
    return Class_Block;
  if (dyn_cast<const COperator>(n))
    return Class_Operator;
  return 0;
}

// The first lines of an operation object: its class and the operator it
// stands for.
constexpr size_t FetchedOpBytes = 128;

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
    for (CNode *n : slot) {
      const uint32_t c = TNodeClassCache<&classify>::get(n);
      if (c == Class_Block || m_Scratch.size() >= MaxLevel)
        continue;
      if (c == Class_Operator)
        prefetchBytes(static_cast<const COperator *>(n)->Op.get(), FetchedOpBytes);
      n->accept(&children);
    }
    slot.swap(m_Scratch);
  }
  if (m_Next != m_End)
    enter();
}

} // namespace MatrixAST
