#include "CodeGen/Propagation/PassSCC_ReadyQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

using namespace SCC;

namespace {

// Distinct addresses to file; the queue never reads through them.
CNodeInfo *rec(std::vector<char> &pool, size_t i) {
  return reinterpret_cast<CNodeInfo *>(pool.data() + i);
}

} // namespace

// A key filed again keeps one entry with the new record; a key taken out
// and filed again is held once.
TEST(ReadyQueue, OneRecordPerKeySmallestFirst) {
  std::vector<char> pool(8);
  CReadyQueue q;
  EXPECT_EQ(q.first(), nullptr);
  EXPECT_EQ(q.take(5), nullptr);
  q.assign(7, rec(pool, 0));
  q.assign(3, rec(pool, 1));
  q.assign(9, rec(pool, 2));
  q.assign(3, rec(pool, 3));
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.first(), rec(pool, 3));
  EXPECT_EQ(q.take(3), rec(pool, 3));
  q.assign(3, rec(pool, 4));
  EXPECT_EQ(q.take(7), rec(pool, 0));
  q.assign(7, rec(pool, 5));
  EXPECT_EQ(q.first(), rec(pool, 4));
  EXPECT_EQ(q.take(3), rec(pool, 4));
  EXPECT_EQ(q.first(), rec(pool, 5));
  EXPECT_EQ(q.take(7), rec(pool, 5));
  EXPECT_EQ(q.first(), rec(pool, 2));
  EXPECT_EQ(q.take(9), rec(pool, 2));
  EXPECT_EQ(q.first(), nullptr);
  EXPECT_TRUE(q.empty());
}

// Against an ordered map under a long random mix: keys clustered as the
// worklist's are (few priorities, a dozen contexts, ids over a few pages),
// records replaced under held keys, keys taken out below the first one and
// the first one itself, groups emptied and dropped, the table grown several
// times.
TEST(ReadyQueue, AgreesWithAnOrderedMap) {
  std::vector<char> pool(64);
  std::mt19937 rng(7);
  CReadyQueue q;
  std::map<uint64_t, CNodeInfo *> model;
  auto randomKey = [&] {
    const uint64_t prio = rng() % 3, container = rng() % 12, id = rng() % 300 * 37;
    return prio << 62 | container << 31 | id;
  };
  for (int step = 0; step < 200000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 5) {
      const uint64_t k = randomKey();
      CNodeInfo *r = rec(pool, rng() % pool.size());
      q.assign(k, r);
      model[k] = r;
    } else if (op < 8) {
      const uint64_t k = randomKey();
      auto it = model.find(k);
      CNodeInfo *want = it == model.end() ? nullptr : it->second;
      if (it != model.end())
        model.erase(it);
      ASSERT_EQ(q.take(k), want) << "step " << step;
    } else if (!model.empty()) {
      auto it = model.begin();
      ASSERT_EQ(q.take(it->first), it->second) << "step " << step;
      model.erase(it);
    }
    ASSERT_EQ(q.size(), model.size()) << "step " << step;
    ASSERT_EQ(q.first(), model.empty() ? nullptr : model.begin()->second) << "step " << step;
  }
  for (auto &[k, r] : model)
    ASSERT_EQ(q.find(k), r);
}

// A large table emptied gives its storage back; the queue works on after.
TEST(ReadyQueue, RefillsAfterALargeListEmptied) {
  std::vector<char> pool(4);
  CReadyQueue q;
  for (int round = 0; round < 2; ++round) {
    for (uint64_t id = 0; id < 3000; ++id)
      q.assign(uint64_t(1) << 62 | id * 7, rec(pool, id % 4));
    for (uint64_t id = 3000; id-- > 0;)
      ASSERT_EQ(q.take(uint64_t(1) << 62 | id * 7), rec(pool, id % 4));
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.first(), nullptr);
    q.assign(5, rec(pool, 1));
    q.assign(uint64_t(2) << 62, rec(pool, 2));
    EXPECT_EQ(q.first(), rec(pool, 1));
    EXPECT_EQ(q.take(5), rec(pool, 1));
    EXPECT_EQ(q.first(), rec(pool, 2));
    EXPECT_EQ(q.take(uint64_t(2) << 62), rec(pool, 2));
  }
}
