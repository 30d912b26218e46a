#pragma once
// A part split off a block with state: it computes the state update and is
// ordered after its origin, which opens loops through the block.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <memory>
#include <string>

namespace MdlTree {

class CSplitBlock : public CBlock {
public:
  explicit CSplitBlock(use_make_node t) : CBlock(t) {}
  void construct(const std::shared_ptr<CBlock> &block);
  void construct(const std::shared_ptr<CBlock> &block, const std::string &part);
  void accept(CVisitor *) override {}

  std::weak_ptr<CBlock> origin;
};

} // namespace MdlTree
