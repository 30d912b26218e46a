#include "CodeGen/IR/CloneSkipping.h"

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/OpInterface.h"

#include <limits>

namespace MatrixAST {

namespace {

// Counts the nodes a copy of the subtree makes. A statement or a function
// below an expression, or a user call, copies with bookkeeping of its own:
// a subtree holding one is copied after all.
class CVisitor_CountIds : public CNodeVisitor {
public:
  int32_t Count = 0;
  bool Countable = true;
  std::vector<COperator *> Operators;

  void visit(CNode *node, const char *) override {
    if (!Countable)
      return;
    if ((node->NodeKind != NodeKind_Expression && node->NodeKind != NodeKind_Format) ||
        dyn_cast<CFuncCallUser>(node)) {
      Countable = false;
      return;
    }
    ++Count;
    if (auto *op = dyn_cast<COperator>(node))
      Operators.push_back(op);
    node->accept(this);
  }
};

// Stands in a skipped slot of the source while it is copied: its clone sets
// aside the ids of the child it stands for and leaves the copy's slot empty.
class CSkippedChild final : public CExpression {
public:
  CNode *Child = nullptr;

  explicit CSkippedChild(use_make_node t) : CExpression(t) {}
  void construct() { CNode::construct(); }
  std::shared_ptr<CNode> clone(SCloneInfo &info) override {
    // The walk makes the child's promised formats, as its copy would.
    CVisitor_CountIds v;
    v.visit_any(Child, "");
    if (!v.Countable)
      return Child->clone(info);
    // A copied operator copies its operation, which may copy nodes it
    // holds: those copies take their ids as they would.
    for (COperator *op : v.Operators)
      if (op->Op)
        (void)op->Op->cloneOp();
    CNode::NextId += v.Count;
    return nullptr;
  }
};

// Stand-ins are made once and kept, with ids that no tree node takes: their
// making hands out no id a tree would see.
std::shared_ptr<CExpression> standIn(size_t k) {
  static auto *pool = new std::vector<std::shared_ptr<CSkippedChild>>();
  while (pool->size() <= k) {
    const int32_t next = CNode::NextId;
    CNode::NextId = std::numeric_limits<int32_t>::min() / 2;
    pool->push_back(make_node<CSkippedChild>());
    CNode::NextId = next;
  }
  return (*pool)[k];
}

// Puts the children back into the source's slots, also when the copy fails.
class CRestoreSlots {
public:
  const std::vector<std::shared_ptr<CExpression> *> &Slots;
  std::vector<std::shared_ptr<CExpression>> Held;

  explicit CRestoreSlots(const std::vector<std::shared_ptr<CExpression> *> &slots) : Slots(slots) {
    Held.reserve(slots.size());
  }
  ~CRestoreSlots() {
    for (size_t k = 0; k < Held.size(); ++k) {
      static_cast<CSkippedChild *>(Slots[k]->get())->Child = nullptr;
      *Slots[k] = std::move(Held[k]);
    }
  }
  CRestoreSlots(const CRestoreSlots &) = delete;
  CRestoreSlots &operator=(const CRestoreSlots &) = delete;
};

} // namespace

std::shared_ptr<CNode> cloneSkipping(CNode *node,
                                     const std::vector<std::shared_ptr<CExpression> *> &slots) {
  QTV_ASSERT(node && "node");
  // The slots are swapped without telling the source: its children keep
  // their links, and the stand-ins are gone before anything else looks.
  CRestoreSlots restore(slots);
  for (size_t k = 0; k < slots.size(); ++k) {
    auto in = standIn(k);
    static_cast<CSkippedChild *>(in.get())->Child = slots[k]->get();
    restore.Held.push_back(std::move(*slots[k]));
    *slots[k] = std::move(in);
  }
  return clone(node);
}

} // namespace MatrixAST
