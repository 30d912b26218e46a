// The one-word dimension list against a vector of the same pushes: the
// lists that fit the word, those that move to the heap by length or by a
// large number, and copies and moves of both forms.
#include <gtest/gtest.h>

#include <vector>

#include "CodeGen/IR/DimList.h"

using namespace MatrixAST;

namespace {

std::vector<uint64_t> toVector(const CDimList &l) {
  std::vector<uint64_t> v;
  for (uint64_t d : l)
    v.push_back(d);
  EXPECT_EQ(v.size(), l.size());
  for (size_t i = 0; i < l.size(); ++i)
    EXPECT_EQ(v[i], l[i]) << "entry " << i;
  return v;
}

} // namespace

TEST(DimList, HoldsWhatAVectorHolds) {
  const std::vector<std::vector<uint64_t>> cases = {
      {},
      {0},
      {1, 0},
      {0, 1, 2, 3, 4, 5, 6},         // the most the word holds
      {255, 0, 255},                 // the largest number it holds
      {0, 1, 2, 3, 4, 5, 6, 7},      // one entry too many
      {0, 256},                      // a number too large
      {1ull << 40, 3},               // the heap from the first entry
      {0, 1, 2, 3, 4, 5, 6, 7, 300}, // longer on the heap
  };
  for (const auto &c : cases) {
    CDimList l;
    for (uint64_t d : c)
      l.push_back(d);
    EXPECT_EQ(toVector(l), c);
    EXPECT_EQ(l.empty(), c.empty());

    CDimList copy(l);
    EXPECT_EQ(toVector(copy), c);
    EXPECT_TRUE(copy == l);
    copy.push_back(9);
    EXPECT_EQ(toVector(l), c) << "a copy shares no storage";
    EXPECT_TRUE(copy != l);

    CDimList assigned = {5, 5};
    assigned = l;
    EXPECT_EQ(toVector(assigned), c);
    CDimList moved(std::move(assigned));
    EXPECT_EQ(toVector(moved), c);
    EXPECT_TRUE(assigned.empty());
    assigned = std::move(moved);
    EXPECT_EQ(toVector(assigned), c);

    l.clear();
    EXPECT_TRUE(l.empty());
    l.push_back(2);
    EXPECT_EQ(toVector(l), std::vector<uint64_t>{2}) << "clear leaves no old entries";
  }
}

TEST(DimList, AssignsFromAList) {
  CDimList l = {1, 0};
  EXPECT_EQ(toVector(l), (std::vector<uint64_t>{1, 0}));
  l = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(toVector(l), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  l = {3};
  EXPECT_EQ(toVector(l), std::vector<uint64_t>{3});
}
