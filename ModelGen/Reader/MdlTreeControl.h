#pragma once
// Control-port blocks and the blocks of conditional subsystems. Their
// parameters are read with the conditional subsystems; until then each block
// has its class, its port slots and its port kind.

#include "ModelGen/Reader/MdlTreePortBlocks.h"

namespace MdlTree {

class CBlockEnablePort : public CBlockPort {
public:
  explicit CBlockEnablePort(use_make_node t) : CBlockPort(t, 2, true) {}
  void construct() { CBlockPort::construct(); }
  bool showOutputPort = false;
};

class CBlockTriggerPort : public CBlockPort {
public:
  explicit CBlockTriggerPort(use_make_node t) : CBlockPort(t, 3, false) {}
  void construct() { CBlockPort::construct(); }
  bool showOutputPort = false;
};

class CBlockResetPort : public CBlockPort {
public:
  explicit CBlockResetPort(use_make_node t) : CBlockPort(t, 4, false) {}
  void construct() { CBlockPort::construct(); }
};

class CBlockActionPort : public CBlockPort {
public:
  explicit CBlockActionPort(use_make_node t) : CBlockPort(t, 5, false) {}
  void construct() { CBlockPort::construct(); }
};

class CBlockIf : public CBlock {
public:
  explicit CBlockIf(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
};

class CBlockSwitchCase : public CBlock {
public:
  explicit CBlockSwitchCase(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
};

class CBlockForIterator : public CBlock {
public:
  explicit CBlockForIterator(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
};

class CBlockWhileIterator : public CBlock {
public:
  explicit CBlockWhileIterator(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
};

} // namespace MdlTree
