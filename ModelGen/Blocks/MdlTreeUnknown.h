#pragma once
// S-Function blocks (MATLAB Function bodies) and blocks of unsupported types.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <string>
#include <vector>

namespace MdlTree {

class CBlockSFunction : public CBlock {
public:
  explicit CBlockSFunction(use_make_node t) : CBlock(t) {}
  ~CBlockSFunction() override;
  void construct();
  // Takes the script of the chart the tag names; the Stateflow tree is
  // complete only after the whole archive has been read.
  void PostParse() override;

  std::string tag;
  int32_t chartNumber = 0;
  bool enableBusSupport = false;
  std::string script;
  std::vector<std::string> scriptLines;
};

class CBlockUnknown : public CBlock {
public:
  explicit CBlockUnknown(use_make_node t) : CBlock(t) {}
  void construct(const std::string &type);
  // Reads the common parameters and reports the type unless commented.
  void Parse(const SXMLNode::ptr &xml) override;
  void ParseMissing(const SXMLNode::ptr &) override {}

  // The factory's type name (shadows the written "BlockType" on purpose).
  std::string blockType;
};

} // namespace MdlTree
