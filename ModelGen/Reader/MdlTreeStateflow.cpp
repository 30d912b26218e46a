/*
 * Reads the Stateflow part of a model into a tree of machines, charts and states, beside a list of
 * instances. Each construct registers handlers that write straight into the node's fields or
 * append parsed children to its lists. Wrapper elements such as "Children" create no node: their
 * content goes back to the same node with a prefix, which is why handlers have names like
 * "Children.chart". The accept methods hand the direct children to a visitor.
 */
#include "ModelGen/Reader/MdlTreeStateflow.h"

namespace MdlTree {

namespace {

// A child node that reads the element completely, then joins its sequence.
template <class T>
std::function<void(const SXMLNode::ptr &)> newChild(CNode *parent,
                                                    std::vector<std::shared_ptr<T>> &into) {
  // Holds the parent and the list by pointer and reference, so the list must be a member of the
  // node that owns the handler. The child joins the list after its Parse has returned, hence in
  // document order and with its content read.
  return [parent, &into](const SXMLNode::ptr &x) {
    auto child = make_node<T>(parent);
    child->Parse(x);
    into.push_back(child);
  };
}

// The content of a "Children" or "eml" element is read as the node's own,
// under the prefix.
std::function<void(const SXMLNode::ptr &)> redispatch(CNode *node, const std::string &prefix) {
  // A "chart" element inside "Children" thus reaches the handler registered as "Children.chart".
  return [node, prefix](const SXMLNode::ptr &x) { node->SubParse(x, prefix); };
}

// Registers an element as known while its content is dropped.
const std::function<void(const SXMLNode::ptr &)> IgnoreElement = [](const SXMLNode::ptr &) {};

void intField(CNode &node, const std::string &name, CNode::EAttrType kind, bool mandatory,
              int32_t &field) {
  // The handler keeps a reference to the field and writes it during parsing, so the field must
  // live as long as the node; passing a local variable would leave it dangling.
  node.registerParseAttrFunc(name, kind, mandatory,
                             [&field](const CNode::SAttrInfo &a) { field = a.getIntValue(); });
}

// Covers parameters only; XML attributes such as the ids go through intField, which takes the kind
// as an argument.
void textField(CNode &node, const std::string &name, bool mandatory, std::string &field) {
  node.registerParseAttrFunc(name, CNode::AttrType_Param, mandatory,
                             [&field](const CNode::SAttrInfo &a) { field = a.getStringValue(); });
}

} // namespace

CStateflow::~CStateflow() = default;
CStateflowInstance::~CStateflowInstance() = default;
CStateflowMachine::~CStateflowMachine() = default;
CStateflowChart::~CStateflowChart() = default;
CStateflowState::~CStateflowState() = default;

// The root takes machines and instances only: no "P" or "Object" handler.
void CStateflow::construct() {
  registerParseElementFunc("instance", false, newChild(this, instances));
  registerParseElementFunc("machine", false, newChild(this, machines));
}

void CStateflow::accept(CVisitor *visitor) {
  // Instances are visited before machines, each group in reading order.
  for (const auto &i : instances)
    visitor->visit(i.get(), "Instances");
  for (const auto &m : machines)
    visitor->visit(m.get(), "Machines");
}

void CStateflowInstance::construct() {
  CNode::construct();
  intField(*this, "id", AttrType_XMLAttr, true, id);
  textField(*this, "name", true, name);
  intField(*this, "machine", AttrType_Param, true, machine);
  intField(*this, "chart", AttrType_Param, true, chart);
}

void CStateflowMachine::construct() {
  CNode::construct();
  registerParseElementFunc("Children", true, redispatch(this, "Children."));
  // Targets are required in the input, yet nothing of them is kept; only charts become nodes.
  registerParseElementFunc("Children.target", true, IgnoreElement);
  registerParseElementFunc("Children.chart", true, newChild(this, charts));
  intField(*this, "id", AttrType_XMLAttr, true, id);
  textField(*this, "created", true, created);
  intField(*this, "isLibrary", AttrType_Param, true, isLibrary);
  intField(*this, "sfVersion", AttrType_Param, true, sfVersion);
}

void CStateflowMachine::accept(CVisitor *visitor) {
  for (const auto &c : charts)
    visitor->visit(c.get(), "Charts");
}

void CStateflowChart::construct() {
  CNode::construct();
  registerParseElementFunc("Children", true, redispatch(this, "Children."));
  registerParseElementFunc("subviewS", false, IgnoreElement);
  // The eml element of a chart is skipped, whereas a state reads its own, because the script is
  // stored there.
  registerParseElementFunc("eml", true, IgnoreElement);
  registerParseElementFunc("Children.state", false, newChild(this, states));
  // Data, transitions and junctions leave no trace in the tree, so a chart node knows its states
  // but not how they are joined.
  for (const char *n : {"Children.data", "Children.transition", "Children.junction"})
    registerParseElementFunc(n, false, IgnoreElement);
  intField(*this, "id", AttrType_XMLAttr, true, id);
  textField(*this, "name", true, name);
  // Layout values have to be present but are not stored.
  for (const char *n : {"windowPosition", "viewLimits", "screen"})
    registerParseAttrIgnore(n, AttrType_Param, true);
  intField(*this, "viewObj", AttrType_Param, true, viewObj);
  intField(*this, "visible", AttrType_Param, false, visible);
  registerParseAttrIgnore("ssIdHighWaterMark", AttrType_Param, true);
  textField(*this, "decomposition", true, decomposition);
  textField(*this, "type", true, type);
  intField(*this, "chartFileNumber", AttrType_Param, true, chartFileNumber);
  intField(*this, "disableImplicitCasting", AttrType_Param, true, disableImplicitCasting);
}

void CStateflowChart::accept(CVisitor *visitor) {
  for (const auto &s : states)
    visitor->visit(s.get(), "States");
}

void CStateflowState::construct() {
  CNode::construct();
  // The eml element is flattened into the state: its "P" entries arrive at the handler below
  // instead of forming a node.
  registerParseElementFunc("eml", true, redispatch(this, "eml."));
  registerParseElementFunc("eml.P", true, [this](const SXMLNode::ptr &x) {
    // The editor's layout is of no use here, whatever it holds.
    if (x->getAttr("Name") == "editorLayout")
      return;
    // The prefix turns the entry named "script" into "eml.script", the name under which the field
    // is registered further down. Without it, an entry in eml could be mistaken for a parameter of
    // the state with the same name.
    ParseP(x, "eml.");
  });
  intField(*this, "SSID", AttrType_XMLAttr, true, SSID);
  textField(*this, "labelString", true, labelString);
  registerParseAttrIgnore("position", AttrType_Param, true);
  registerParseAttrIgnore("fontSize", AttrType_Param, true);
  textField(*this, "superState", true, superState);
  intField(*this, "subviewer", AttrType_Param, true, subviewer);
  textField(*this, "type", true, type);
  textField(*this, "decomposition", true, decomposition);
  // Optional, as is the script, so a state without them keeps the initial field values.
  intField(*this, "eml.isEML", AttrType_Param, false, isEML);
  textField(*this, "eml.script", false, script);
  registerParseAttrIgnore("eml.editorLayout", AttrType_Param, false);
}

} // namespace MdlTree
