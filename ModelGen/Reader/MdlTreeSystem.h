#pragma once
// One diagram level of the model (its blocks and lines) and the lines with
// their branches.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MdlTree {

class CBlock;
class CBlockSubSystem;
class CLine;
class CBlockInport;
class CBlockOutport;
class CBlockEnablePort;
class CBlockTriggerPort;
class CBlockResetPort;
class CBlockActionPort;
class CBlockForIterator;
class CBlockWhileIterator;

class CSystem : public CNode {
public:
  explicit CSystem(use_make_node t) : CNode(t) {}
  ~CSystem() override;

  void construct();
  void Parse(const SXMLNode::ptr &xml) override;
  void PostParse() override;
  void accept(CVisitor *visitor) override;

  // "model" for the root system, else the owning block's name path.
  std::string calcNamePath() const;
  std::string getUniqueOutputName() const;

  // Inlines a subsystem block of this system.
  void expandSubSystem(const std::shared_ptr<CBlockSubSystem> &block);
  // Every block reachable forward from the block (itself only on a loop).
  std::set<std::shared_ptr<CBlock>>
  getConnectedOutBlock(const std::shared_ptr<CBlock> &block) const;
  static std::set<std::shared_ptr<CBlock>> reachable(const std::shared_ptr<CBlock> &start);

  std::string namePath;
  std::string location;
  bool open = false;
  int32_t zoomFactor = 0;
  std::string reportName;
  std::list<std::shared_ptr<CBlock>> blocks;
  std::list<std::shared_ptr<CLine>> lines;
  std::vector<std::weak_ptr<CBlockInport>> inportBlocks;
  std::vector<std::weak_ptr<CBlockOutport>> outportBlocks;
  std::weak_ptr<CBlockEnablePort> enablePortBlock;
  std::weak_ptr<CBlockTriggerPort> triggerPortBlock;
  std::weak_ptr<CBlockResetPort> resetPortBlock;
  std::weak_ptr<CBlockActionPort> actionPortBlock;
  std::weak_ptr<CBlockForIterator> forIteratorBlock;
  std::weak_ptr<CBlockWhileIterator> whileIteratorBlock;
};

class CLine : public CNode {
public:
  explicit CLine(use_make_node t) : CNode(t) {}

  void construct();
  void Parse(const SXMLNode::ptr &xml) override;
  void accept(CVisitor *visitor) override;

  // Every destination, depth-first through the branches in document order.
  std::vector<std::string> getDst() const;

  CLine *parentLine = nullptr;
  std::string name;
  int32_t zOrder = 0;
  std::string src;
  std::string points;
  std::string labels;
  std::string dst;
  std::vector<std::shared_ptr<CLine>> branches;
};

} // namespace MdlTree
