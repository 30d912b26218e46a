#include "ModelGen/Reader/MdlTreeStateflow.h"

namespace MdlTree {

// Completed with the chart reader; the root has no children until then.
class CStateflowInstance : public CNode {
public:
  explicit CStateflowInstance(use_make_node t) : CNode(t) {}
};
class CStateflowMachine : public CNode {
public:
  explicit CStateflowMachine(use_make_node t) : CNode(t) {}
};

CStateflow::~CStateflow() = default;

// The Stateflow root starts from the plain node registration only.
void CStateflow::construct() { CNode::construct(); }

void CStateflow::accept(CVisitor *visitor) {
  for (const auto &i : instances)
    visitor->visit(i.get(), "Instances");
  for (const auto &m : machines)
    visitor->visit(m.get(), "Machines");
}

} // namespace MdlTree
