#pragma once
// The execution order of one system's blocks: a topological order of its
// data flow in which a fixed priority picks among the blocks that may go.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <list>
#include <memory>
#include <set>

class CReorderBlocks {
public:
  struct compareBlock {
    bool operator()(const std::shared_ptr<MdlTree::CBlock> &a,
                    const std::shared_ptr<MdlTree::CBlock> &b) const;
  };
  // Blocks that agree on the keys go by creation order, so every run gives the
  // same order.
  struct compareFileOrder {
    bool operator()(const std::shared_ptr<MdlTree::CBlock> &a,
                    const std::shared_ptr<MdlTree::CBlock> &b) const {
      return a->fileOrder < b->fileOrder;
    }
  };

  // Ends the run on a loop that no split opened.
  void process();

  std::list<std::shared_ptr<MdlTree::CBlock>> result;
  std::set<std::shared_ptr<MdlTree::CBlock>, compareFileOrder> pending;
  std::set<std::shared_ptr<MdlTree::CBlock>, compareBlock> ready;
};
