/*
 * Holds the Stateflow section of a model as tree nodes. Ownership runs downward through shared
 * pointers, from the top node to machines, then to charts, then to states, while instances hang
 * beside the machines. Each class takes the use_make_node tag in its constructor and does its
 * further setup in construct(). Instances and states end a walk, because their accept() does
 * nothing.
 */
#pragma once
// The Stateflow part of a model: machines, charts, states and instances.
// Only the charts' MATLAB function scripts are read by others.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MdlTree {

class CStateflowInstance;
class CStateflowMachine;
class CStateflowChart;
class CStateflowState;

class CStateflow : public CNode {
public:
  explicit CStateflow(use_make_node t) : CNode(t) {}
  ~CStateflow() override;

  void construct();
  void accept(CVisitor *visitor) override;

  std::vector<std::shared_ptr<CStateflowInstance>> instances;
  std::vector<std::shared_ptr<CStateflowMachine>> machines;
};

class CStateflowInstance : public CNode {
public:
  explicit CStateflowInstance(use_make_node t) : CNode(t) {}
  ~CStateflowInstance() override;

  void construct();
  // Empty on purpose of the walk: an instance holds no child nodes, so a visitor that calls
  // accept() here simply returns to the list of instances.
  void accept(CVisitor *) override {}

  int32_t id = 0;
  std::string name;
  // This and the next field are plain numbers, so an instance neither owns nor keeps alive a
  // machine or chart node.
  int32_t machine = 0;
  int32_t chart = 0;
};

class CStateflowMachine : public CNode {
public:
  explicit CStateflowMachine(use_make_node t) : CNode(t) {}
  ~CStateflowMachine() override;

  void construct();
  void accept(CVisitor *visitor) override;

  int32_t id = 0;
  std::string created;
  int32_t isLibrary = 0;
  int32_t sfVersion = 0;
  std::vector<std::shared_ptr<CStateflowChart>> charts;
};

class CStateflowChart : public CNode {
public:
  explicit CStateflowChart(use_make_node t) : CNode(t) {}
  ~CStateflowChart() override;

  void construct();
  void accept(CVisitor *visitor) override;

  int32_t id = 0;
  std::string name;
  int32_t viewObj = 0;
  int32_t visible = 0;
  std::string decomposition;
  std::string type;
  int32_t chartFileNumber = 0;
  int32_t disableImplicitCasting = 0;
  std::vector<std::shared_ptr<CStateflowState>> states;
};

class CStateflowState : public CNode {
public:
  explicit CStateflowState(use_make_node t) : CNode(t) {}
  ~CStateflowState() override;

  void construct();
  // A state is a leaf too. Its superState is text and it has no list of inner states, so a walk
  // meets the states of a chart at one depth.
  void accept(CVisitor *) override {}

  int32_t SSID = 0;
  std::string labelString;
  std::string superState;
  int32_t subviewer = 0;
  std::string type;
  std::string decomposition;
  int32_t isEML = 0;
  std::string script;
};

} // namespace MdlTree
