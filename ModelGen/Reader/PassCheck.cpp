#include "ModelGen/Reader/PassCheck.h"

#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <set>

void CPassCheck::CVisitor_Check::visit(MdlTree::CNode *node, const char *) {
  if (auto *system = dynamic_cast<MdlTree::CSystem *>(node)) {
    std::set<const MdlTree::CBlock *> seen;
    for (const auto &b : system->blocks)
      if (!seen.insert(b.get()).second)
        ++check.duplicates;
  }
  // The port rule joins in once blocks carry connected ports.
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
