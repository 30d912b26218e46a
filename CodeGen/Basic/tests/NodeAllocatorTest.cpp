#include "CodeGen/Basic/NodeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using MatrixAST::detail::nodeAllocate;
using MatrixAST::detail::nodeDeallocate;
using SRange = std::pair<uintptr_t, uintptr_t>;

// Blocks freed in one size serve requests of another once the chunk in use
// is spent, instead of fresh memory; the rest of a block that cannot hold
// one more request becomes a smaller free block, and no two live blocks
// overlap.
TEST(NodeAllocator, FreedBlocksOfOneSizeServeAnother) {
#if !ZQV_NODE_POOL
  GTEST_SKIP() << "sanitizer builds take node memory from the plain heap";
#else
  constexpr size_t Big = 200, Small = 56, BigCount = 12000, SmallCount = 100000;
  std::vector<void *> big;
  for (size_t i = 0; i < BigCount; ++i)
    big.push_back(nodeAllocate(Big));
  std::vector<SRange> freed;
  for (void *b : big) {
    freed.push_back({uintptr_t(b), uintptr_t(b) + Big});
    nodeDeallocate(b, Big);
  }
  std::sort(freed.begin(), freed.end());

  // More than a chunk of small blocks: whatever chunk was in use is spent.
  std::vector<SRange> live;
  size_t inFreed = 0;
  for (size_t i = 0; i < SmallCount; ++i) {
    void *s = nodeAllocate(Small);
    std::memset(s, 0x5a, Small);
    const SRange r{uintptr_t(s), uintptr_t(s) + Small};
    live.push_back(r);
    auto it = std::upper_bound(freed.begin(), freed.end(), SRange{r.first, UINTPTR_MAX});
    if (it != freed.begin() && r.first >= std::prev(it)->first && r.second <= std::prev(it)->second)
      ++inFreed;
  }
  // Three requests fit in each freed block.
  EXPECT_GE(inFreed, BigCount);

  std::sort(live.begin(), live.end());
  for (size_t i = 1; i < live.size(); ++i)
    ASSERT_LE(live[i - 1].second, live[i].first) << "blocks " << i - 1 << " and " << i;
  for (const SRange &r : live)
    nodeDeallocate(reinterpret_cast<void *>(r.first), Small);
#endif
}

} // namespace
