#pragma once
// The Stateflow part of a model: machines, charts, states and instances.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>
#include <vector>

namespace MdlTree {

class CStateflowInstance;
class CStateflowMachine;

class CStateflow : public CNode {
public:
  explicit CStateflow(use_make_node t) : CNode(t) {}
  ~CStateflow() override;

  void construct();
  void accept(CVisitor *visitor) override;

  std::vector<std::shared_ptr<CStateflowInstance>> instances;
  std::vector<std::shared_ptr<CStateflowMachine>> machines;
};

} // namespace MdlTree
