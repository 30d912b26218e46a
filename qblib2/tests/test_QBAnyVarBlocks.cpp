// Value blocks are recycled per thread: values made on one thread and
// released on another, threads that end with recycled blocks, and values
// released while a thread ends must all keep their contents intact.
#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Types/QBAnyVar.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A tree with blocks of every size class the variant uses.
CQBAnyVar makeTree(int seed, int records) {
  CQBAnyVar v;
  for (int i = 0; i < records; ++i) {
    CQBAnyVar &r = v("r")[static_cast<size_t>(i)];
    r("i32").setInt32(seed + i);
    r("i64").setInt64(static_cast<long>(seed) * 1000000007L + i);
    r("f").setFloat(seed + i / 4.0);
    r("b").setBool(i % 2 == 0);
    r("s").setString(TPLCSTR<char>(("text " + std::to_string(seed + i)).c_str()));
    r("w").setString(TPLCSTR<wchar_t>(L"wide"));
  }
  return v;
}

std::string text(const CQBAnyVar &v) { return DumpJSONA(v); }

TEST(QBAnyVarBlocks, ValuesCrossThreadsAndOutliveTheirMakers) {
  const std::string want1 = text(makeTree(1, 300));
  const std::string want2 = text(makeTree(2, 300));

  // Made on one thread, released on another that then builds more.
  CQBAnyVar made;
  std::thread([&] { made = makeTree(1, 300); }).join();
  EXPECT_EQ(text(made), want1);
  std::string rebuilt;
  std::thread([&] {
    made = CQBAnyVar();
    rebuilt = text(makeTree(2, 300));
  }).join();
  EXPECT_EQ(rebuilt, want2);

  // The ended threads' blocks are taken over here; the earlier copies stay.
  CQBAnyVar keep = makeTree(1, 300);
  std::vector<CQBAnyVar> more;
  for (int i = 0; i < 20; ++i)
    more.push_back(makeTree(2, 300));
  EXPECT_EQ(text(keep), want1);
  for (const CQBAnyVar &m : more)
    EXPECT_EQ(text(m), want2);

  // Several threads building and releasing at once, handing trees around.
  std::vector<CQBAnyVar> handed(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&handed, t] {
      for (int round = 0; round < 5; ++round) {
        CQBAnyVar v = makeTree(t, 100);
        if (round == 4)
          handed[static_cast<size_t>(t)] = v;
      }
    });
  }
  for (std::thread &th : threads)
    th.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(text(handed[static_cast<size_t>(t)]), text(makeTree(t, 100)));
}

thread_local CQBAnyVar t_LateValue;

TEST(QBAnyVarBlocks, ValuesReleasedDuringThreadExit) {
  // The thread-local value is released after the thread's block lists are
  // handed over; its blocks must still be recycled safely.
  std::thread([] {
    t_LateValue = makeTree(3, 50);
    CQBAnyVar scratch = makeTree(4, 50);
  }).join();
  const CQBAnyVar after = makeTree(3, 50);
  EXPECT_EQ(text(after), text(makeTree(3, 50)));
}

} // namespace
