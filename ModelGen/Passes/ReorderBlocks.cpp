/*
 * Sorts the blocks of one system so that a block comes after the blocks that feed it. The caller
 * fills pending and ready, and process() moves blocks from pending through ready into result. The
 * ready set is sorted by compareBlock, so its first element is the next to run.
 */
#include "ModelGen/Passes/ReorderBlocks.h"

#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"

#include <array>
#include <iostream>
#include <vector>

using MdlTree::CBlock;

namespace {
// A subsystem ranks as priority 10: a block with priority 5 goes before it and one with 20 after
// it.
std::array<int64_t, 3> keyOf(const CBlock &b) {
  if (dynamic_cast<const MdlTree::CBlockSubSystem *>(&b))
    return {10, b.fileOrder, 0};
  return {b.schedulePriority, b.sidNumber, b.sidSubNumber};
}
} // namespace

bool CReorderBlocks::compareBlock::operator()(const std::shared_ptr<CBlock> &a,
                                              const std::shared_ptr<CBlock> &b) const {
  const auto ka = keyOf(*a), kb = keyOf(*b);
  if (ka != kb)
    return ka < kb;
  // The sets treat blocks that compare equal as one, so fileOrder must differ between blocks or
  // one would be dropped.
  return a->fileOrder < b->fileOrder;
}

void CReorderBlocks::process() {
  while (!ready.empty()) {
    std::shared_ptr<CBlock> b = *ready.begin();
    ready.erase(ready.begin());
    result.push_back(b);
    std::vector<std::shared_ptr<CBlock>> goes;
    for (const auto &out : b->outPorts) {
      if (!out)
        continue;
      for (const auto &linked : out->getConnected()) {
        std::shared_ptr<CBlock> d = linked ? linked->getBlock() : nullptr;
        if (!d || !pending.count(d))
          continue;
        // A source still in ready has not been placed either, so it holds d back just like a
        // pending one.
        bool may = true;
        for (const auto &in : d->inPorts) {
          if (!in || !may)
            continue;
          for (const auto &src : in->getConnected()) {
            std::shared_ptr<CBlock> owner = src ? src->getBlock() : nullptr;
            if (owner && (pending.count(owner) || ready.count(owner))) {
              may = false;
              break;
            }
          }
        }
        if (may)
          goes.push_back(d);
      }
    }
    for (const auto &d : goes) {
      pending.erase(d);
      ready.insert(d);
    }
  }
  if (pending.empty())
    return;
  std::cerr << "Error: Model has unresolvable loops\n";
  for (const auto &b : pending)
    std::cerr << "Note: Block " << b->namePath << "\n";
  MdlError::ErrorExit();
}
