/*
 * Declares the port as a node that knows its block, its peers and its line through weak references
 * alone, so that ports, blocks and lines never keep each other alive in a cycle.
 */
#pragma once
// Block ports and the symmetric links between them.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace MdlTree {

class CLine;

class CBlock::CPort : public CObject {
public:
  // The values index PortTypeStr; a new kind needs an entry at the same place there.
  enum EPortType : int32_t {
    PortType_In = 0,
    PortType_Out = 1,
    PortType_State = 2,
    PortType_Enable = 3,
    PortType_Trigger = 4,
    PortType_Reset = 5,
    PortType_IfAction = 6,
    PortType_Pseudo = 7,
    PortType_Unknown = 8
  };
  static const char *const PortTypeStr[9];

  CPort(CBlock *block, const std::string &label);
  ~CPort() override;

  static void connect(const std::shared_ptr<CPort> &a, const std::shared_ptr<CPort> &b);
  bool removeConnected(plain_ptr<CPort> other, bool both);
  std::vector<std::shared_ptr<CPort>> getConnected() const;
  std::list<std::shared_ptr<CPort>> getConnectedSkipSubsystem() const;
  std::shared_ptr<CBlock> getBlock() const { return block.lock(); }

  std::weak_ptr<CBlock> block;
  EPortType kind = PortType_Unknown;
  // Zero-based place in inPorts or outPorts; -1 for ports without a number, such as pseudo ports.
  int32_t index = -1;
  std::string name;
  std::string label;
  // Weak peers, one entry per link; entries may be expired, so lock and test them.
  std::vector<std::weak_ptr<CPort>> connected;
  std::weak_ptr<CLine> line;
  int32_t lineId = -1; // object id of that line
};

} // namespace MdlTree
