#pragma once
// Replaces Goto/From pairs by direct port links, adding the Inport and
// Outport blocks that carry a signal across subsystem boundaries.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MdlTree {
class CSystem;
class CBlockGoto;
class CBlockFrom;
} // namespace MdlTree

// The systems that enclose a node, outermost first.
std::vector<std::shared_ptr<MdlTree::CSystem>>
getSystemPath(const std::shared_ptr<MdlTree::CNode> &node);

class CPassGotoFrom {
public:
  void start(const std::shared_ptr<MdlTree::CNode> &root);
  void collectGotoTags(const std::shared_ptr<MdlTree::CNode> &root);
  void addFromTag(MdlTree::plain_ptr<MdlTree::CSystem> system,
                  const std::shared_ptr<MdlTree::CBlockGoto> &block);
  void processFromBlocks(const std::shared_ptr<MdlTree::CNode> &root);
  void connect(const std::shared_ptr<MdlTree::CBlockGoto> &gotoBlock,
               const std::shared_ptr<MdlTree::CBlockFrom> &fromBlock);

private:
  typedef std::shared_ptr<MdlTree::CBlock::CPort> TPortPtr;
  std::map<MdlTree::CSystem *, std::map<std::string, std::shared_ptr<MdlTree::CBlockGoto>>> tags;
  std::map<MdlTree::CBlockGoto *, std::map<MdlTree::CSystem *, TPortPtr>> routes;
  std::vector<std::shared_ptr<MdlTree::CBlockGoto>> removed;
};
