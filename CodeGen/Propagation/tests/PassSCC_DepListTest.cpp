#include "CodeGen/Propagation/PassSCC_DepList.h"

#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace SCC;

namespace {

std::vector<std::pair<int, int>> keys(const CDepList &l) {
  std::vector<std::pair<int, int>> out;
  for (auto &[r, kind] : l)
    out.push_back({r->containerId(), r->Id});
  return out;
}

// Records that live as long as the test, made with a container and id.
struct SRecords {
  std::vector<std::shared_ptr<CNodeInfo>> Held;
  CNodeInfo *make(CExpInfoContainer *c, int id) {
    Held.push_back(std::make_shared<CNodeInfo>());
    Held.back()->Container = c;
    Held.back()->Id = id;
    return Held.back().get();
  }
};

} // namespace

// The edges come out in (container id, node id) order whatever order they
// were made in, and a record of the same container and id is the same key.
TEST(DepList, OrderedByContainerThenIdAndOneEdgePerKey) {
  CExpInfoContainer outer(nullptr), inner(nullptr, &outer);
  ASSERT_LT(outer.Id, inner.Id);
  SRecords held;
  auto record = [&](CExpInfoContainer *c, int id) { return held.make(c, id); };
  CNodeInfo *i5 = record(&inner, 5), *o9 = record(&outer, 9), *o2 = record(&outer, 2),
            *i1 = record(&inner, 1), *o4 = record(&outer, 4), *none = record(nullptr, 50);
  CDepList l;
  for (CNodeInfo *r : {i5, o9, o2, i1, o4, none})
    l[r] = EDepType::Var;
  EXPECT_EQ(
      keys(l),
      (std::vector<std::pair<int, int>>{
          {-1, 50}, {outer.Id, 2}, {outer.Id, 4}, {outer.Id, 9}, {inner.Id, 1}, {inner.Id, 5}}));

  // A new kind replaces the old one; a twin of a key finds and replaces it.
  l[o4] = EDepType::Func;
  CNodeInfo *twin = record(&outer, 4);
  EXPECT_EQ(l.size(), 6u);
  EXPECT_EQ(l.at(twin), EDepType::Func);
  EXPECT_EQ(l.find(twin)->first, o4);
  EXPECT_EQ(l[record(&outer, 3)], EDepType::Child);
  EXPECT_EQ(l.size(), 7u);
  EXPECT_EQ(l.count(record(&outer, 5)), 0u);
  EXPECT_EQ(l.find(record(&inner, 9)), l.end());

  EXPECT_EQ(l.erase(twin), 1u);
  EXPECT_EQ(l.erase(o4), 0u);
  EXPECT_EQ(l.erase(none), 1u);
  EXPECT_EQ(keys(l),
            (std::vector<std::pair<int, int>>{
                {outer.Id, 2}, {outer.Id, 3}, {outer.Id, 9}, {inner.Id, 1}, {inner.Id, 5}}));
  while (!l.empty())
    l.erase(l.begin()->first);
  EXPECT_EQ(l.find(o2), l.end());
}

// Short lists are searched by address first, long ones only in key order:
// either way a record and its twin find the same edge, and a miss is a miss.
TEST(DepList, FindsByAddressAndByKeyInShortAndLongLists) {
  CExpInfoContainer c(nullptr);
  SRecords held;
  auto record = [&](int id) { return held.make(&c, id); };
  for (int n : {1, 2, 8, 9, 40}) {
    CDepList l;
    std::vector<CNodeInfo *> rs;
    // Made out of order, so that the list is not in insertion order.
    for (int i = n - 1; i >= 0; --i) {
      rs.push_back(record(2 * i));
      l[rs.back()] = EDepType(i % 5);
    }
    for (CNodeInfo *r : rs) {
      ASSERT_NE(l.find(r), l.end()) << n;
      EXPECT_EQ(l.find(r)->first, r) << n;
      EXPECT_EQ(l.find(record(r->Id))->first, r) << n;
      EXPECT_EQ(l.count(record(r->Id + 1)), 0u) << n;
    }
    EXPECT_EQ(l.at(rs.front()), EDepType((n - 1) % 5)) << n;
  }
}

// A single edge lives in the list itself and more go to the heap: copies
// and moves of either form keep every edge and leave the source usable, and
// inserting at the front, middle and end keeps the order while it grows.
TEST(DepList, CopiesMovesAndGrowsFromTheInPlaceEdge) {
  CExpInfoContainer c(nullptr);
  SRecords held;
  auto record = [&](int id) { return held.make(&c, id); };
  auto ids = [](const CDepList &l) {
    std::vector<int> out;
    for (auto &[r, kind] : l)
      out.push_back(r->Id);
    return out;
  };
  CDepList l;
  l[record(5)] = EDepType::Var;
  CDepList one = l;
  EXPECT_EQ(ids(one), std::vector<int>{5});
  EXPECT_EQ(one.at(record(5)), EDepType::Var);

  // Growth from the in-place edge, at the end, the front and in between.
  l[record(9)] = EDepType::Func;
  l[record(1)] = EDepType::CtrlFlow;
  l[record(7)];
  l[record(3)] = EDepType::Format;
  EXPECT_EQ(ids(l), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(l.at(record(7)), EDepType::Child);
  EXPECT_EQ(l.at(record(9)), EDepType::Func);

  CDepList copy = l;
  one = l;
  EXPECT_EQ(ids(copy), ids(l));
  EXPECT_EQ(ids(one), ids(l));
  copy.erase(record(3));
  EXPECT_EQ(ids(l), (std::vector<int>{1, 3, 5, 7, 9})) << "a copy shares no edges";

  CDepList moved = std::move(copy);
  EXPECT_EQ(ids(moved), (std::vector<int>{1, 5, 7, 9}));
  EXPECT_TRUE(copy.empty());
  copy[record(2)] = EDepType::Var;
  EXPECT_EQ(ids(copy), std::vector<int>{2});
  moved = std::move(copy);
  EXPECT_EQ(ids(moved), std::vector<int>{2});
  EXPECT_EQ(moved.at(record(2)), EDepType::Var);

  // Erased down to one edge and past it, the list still takes new ones.
  while (l.size() > 1)
    l.erase(l.begin()->first);
  EXPECT_EQ(ids(l), std::vector<int>{9});
  l.erase(record(9));
  EXPECT_TRUE(l.empty());
  l[record(4)] = EDepType::Var;
  l[record(6)] = EDepType::Var;
  EXPECT_EQ(ids(l), (std::vector<int>{4, 6}));
}
