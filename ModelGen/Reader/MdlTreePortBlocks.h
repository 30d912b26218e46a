/*
 * Declares the blocks on both sides of a subsystem boundary. A port block stores its number and
 * kind and finds the outer port from them on demand, while the subsystem block owns the inner
 * system and derives its kind from the blocks in it.
 */
#pragma once
// Port blocks (the inside ends of a subsystem's ports) and subsystem blocks.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <memory>
#include <string>
#include <vector>

namespace MdlTree {

class CSystem;

class CBlockPort : public CBlock {
public:
  CBlockPort(use_make_node t, int32_t kind, bool isPure);
  void construct() { CBlock::construct(); }
  // Port blocks exist only inside subsystems.
  void Parse(const SXMLNode::ptr &xml) override;

  // The subsystem port this block stands for.
  std::shared_ptr<CPort> getConnectedPort() const;
  std::vector<std::shared_ptr<CBlock>> getConnectedBlocks() const;

  // Counts from 1, unlike CPort::index; -1 until the Port parameter is read.
  int32_t portNumber = -1;
  // 0 in, 1 out, 2 enable, 3 trigger, 4 reset, 5 action; a numbering of its own, not EPortType.
  int32_t portKind;
};

class CBlockInport : public CBlockPort {
public:
  explicit CBlockInport(use_make_node t) : CBlockPort(t, 0, true) {}
  void construct();

  bool partition = false;
  bool latchByDelayingOutsideSignal = false;
  int32_t partitionDimension = 0;
  int32_t partitionWidth = 0;
};

class CBlockOutport : public CBlockPort {
public:
  explicit CBlockOutport(use_make_node t) : CBlockPort(t, 1, true) {}
  void construct();

  int32_t outputWhenDisabled = 0; // 0 held, 1 reset
  std::string initialOutput;
  int32_t concatenationDimension = 0;
};

class CBlockSubSystem : public CBlock {
public:
  // The order matters: isNonTriggered() compares with Kind_Triggered, so kinds that run on a
  // trigger or in an iteration must stay at the end.
  enum ESubsystemKind : int32_t {
    Kind_Plain = 0,
    Kind_Enabled = 1,
    Kind_Atomic = 2,
    Kind_IfAction = 3,
    Kind_Triggered = 4,
    Kind_Iterator = 5
  };

  explicit CBlockSubSystem(use_make_node t) : CBlock(t) {}
  ~CBlockSubSystem() override;
  void construct();
  void accept(CVisitor *visitor) override;

  bool isNonTriggered() const { return subsystemKind < Kind_Triggered; }
  bool isLatchedSubsystem() const;
  bool isResettableSubsystem() const;
  void expandSubSystem();

  std::shared_ptr<CSystem> system;
  std::string sfBlockType;
  std::string rtwFcnNameOpts;
  std::string rtwFileNameOpts;
  // Kept apart from subsystemKind, which may name a stronger kind for an atomic subsystem.
  bool atomic = false;
  int32_t subsystemKind = Kind_Plain;
  int32_t permitHierarchicalResolution = 0;

private:
  void parseSystem(const SXMLNode::ptr &xml);
};

} // namespace MdlTree
