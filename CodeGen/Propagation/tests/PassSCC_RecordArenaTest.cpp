#include "CodeGen/Propagation/PassSCC_RecordArena.h"

#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"
#include "CodeGen/Propagation/PassSCC_RecordTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace SCC;

// Requests of any size and alignment get fresh, aligned, non-overlapping
// memory, past the end of the first (small) block.
TEST(RecordArena, PlacesAlignedNonOverlappingRequestsAcrossBlocks) {
  CRecordArena *arena = CRecordArena::make();
  std::vector<std::pair<char *, size_t>> got;
  for (size_t bytes : {1, 24, 400, 7, 5000, 3, 100000, 16})
    for (size_t align : {1, 8, 16}) {
      char *p = static_cast<char *>(arena->allocate(bytes, align));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
      for (size_t i = 0; i < bytes; ++i)
        p[i] = char(i);
      for (auto &[q, n] : got)
        EXPECT_TRUE(p + bytes <= q || q + n <= p);
      got.emplace_back(p, bytes);
    }
  EXPECT_GT(arena->blockCount(), 2u);
  arena->drop();
}

// The records outlive their table while a handle or a weak link names them,
// and the nodes they hold go with the last of them.
TEST(RecordArena, RecordsOutliveTheirTableAndReleaseTheirNodes) {
  std::shared_ptr<CExpInfo> kept;
  std::weak_ptr<CNodeInfo> weak, gone;
  std::weak_ptr<MatrixAST::CNode> node;
  {
    CRecordTable t(true);
    for (int id = 0; id < 2000; ++id) {
      auto r = t.make<CExpInfo>();
      r->Id = id;
      if (id == 1500) {
        kept = r;
        r->Node = MatrixAST::make_node<MatrixAST::CBasicBlock>(MatrixAST::CPos());
        node = r->Node;
      }
      if (id == 10)
        gone = r;
      t.insert(id, std::move(r));
    }
    weak = kept->shared_from_this();
    EXPECT_EQ(t.find(1500), kept.get());
  }
  EXPECT_TRUE(gone.expired());
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(kept->Id, 1500);
  EXPECT_EQ(kept->Kind, ERecordKind::Exp);
  EXPECT_FALSE(node.expired());
  kept.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(node.expired());
}
