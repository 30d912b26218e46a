#pragma once
// Consistency walk over the model tree after a pass; reports nothing and
// changes nothing.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>

class CPassCheck {
public:
  class CVisitor_Check : public MdlTree::CVisitor {
  public:
    explicit CVisitor_Check(CPassCheck &check) : check(check) {}
    void visit(MdlTree::CNode *node, const char *role) override;

    CPassCheck &check;
    MdlTree::CNode *current = nullptr;
  };

  CPassCheck(const char *passName, int32_t state) : passName(passName), state(state) {}
  void start(const std::shared_ptr<MdlTree::CNode> &root);

  const char *passName;
  int32_t state;
  // Blocks found listed twice (kept for a debugger; never printed).
  int duplicates = 0;
  int dangling = 0;
};
