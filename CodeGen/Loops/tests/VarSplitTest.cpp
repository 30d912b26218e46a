// The index ranges of the parts a split makes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CodeGen/Loops/Visitor_VarSplit.h"

namespace {

using SRange = CVisitor_VarSplit::SRange;

TEST(VarSplit, RangesOfThreePartsWithAndWithoutMargins) {
  struct Case {
    int32_t below, above;
    std::vector<std::array<int64_t, 4>> ranges; // BeginMin, BeginMax, EndMin, EndMax
    std::vector<int64_t> sizes;
  };
  const std::vector<Case> cases = {
      {0, 0, {{0, 0, 2, 2}, {3, 3, 5, 5}, {6, 6, 9, 9}}, {3, 3, 4}},
      {1, 1, {{0, 0, 1, 3}, {2, 4, 4, 6}, {5, 7, 9, 9}}, {4, 5, 5}},
  };
  for (auto &c : cases) {
    CVisitor_VarSplit::SSplit s;
    s.Dim = 1;
    s.Parts = 3;
    s.BorderBefore = c.below;
    s.BorderAfter = c.above;
    auto r = CVisitor_VarSplit::makeRanges(10, s);
    ASSERT_EQ(r.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r[i].BeginMin, c.ranges[i][0]) << c.below << " part " << i;
      EXPECT_EQ(r[i].BeginMax, c.ranges[i][1]) << c.below << " part " << i;
      EXPECT_EQ(r[i].EndMin, c.ranges[i][2]) << c.below << " part " << i;
      EXPECT_EQ(r[i].EndMax, c.ranges[i][3]) << c.below << " part " << i;
      // The size covers the widest extent of a part: 6 - 2 + 1 = 5 for the middle one with
      // margins.
      EXPECT_EQ(r[i].EndMax - r[i].BeginMin + 1, c.sizes[i]) << c.below << " part " << i;
    }
  }
}

} // namespace
