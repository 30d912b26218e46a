/*
 * Walks the tree depth-first and counts blocks listed twice in a system. When state is 2 it also
 * follows each block's port connections and counts those without an owning block. The counters
 * belong to the CPassCheck and add up over repeated calls of start().
 */
#include "ModelGen/Reader/PassCheck.h"

#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <set>

void CPassCheck::CVisitor_Check::visit(MdlTree::CNode *node, const char *) {
  if (auto *system = dynamic_cast<MdlTree::CSystem *>(node)) {
    // Compared by pointer: a list A, B, A raises duplicates by one.
    std::set<const MdlTree::CBlock *> seen;
    for (const auto &b : system->blocks)
      if (!seen.insert(b.get()).second)
        ++check.duplicates;
  }
  // Every connected port leads to a block whose ports can be listed; a port
  // whose block is gone is not followed.
  if (auto *block = dynamic_cast<MdlTree::CBlock *>(node); block && check.state == 2) {
    for (const auto &port : block->getAllPorts())
      for (const auto &peer : port->getConnected()) {
        auto owner = peer ? peer->getBlock() : nullptr;
        if (!owner) {
          ++check.dangling;
          continue;
        }
        (void)owner->getAllPorts();
      }
  }
  // Restored after the children, so current names the node being walked at every depth.
  MdlTree::CNode *saved = current;
  current = node;
  node->accept(this);
  current = saved;
}

void CPassCheck::start(const std::shared_ptr<MdlTree::CNode> &root) {
  if (!root)
    return;
  CVisitor_Check v(*this);
  v.visit(root.get(), "");
}
