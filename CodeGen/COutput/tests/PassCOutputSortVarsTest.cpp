// Natural name order of variables: digit runs by value, digits after other
// characters, bytes compared as signed values.
#include <gtest/gtest.h>

#include <string>

#include "CodeGen/COutput/PassCOutputSortVars.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int cmp(const std::string &a, const std::string &b) {
  return sign(CompareNum(a.data(), a.size(), b.data(), b.size()));
}

struct Case {
  const char *a, *b;
  int expected;
};

TEST(CompareNum, OrdersNamesNaturally) {
  const Case cases[] = {
      {"a2", "a10", -1},
      {"x9", "x10", -1},
      {"a", "a0", -1},
      {"a_b", "a1", -1},
      {"tmpA", "tmp1", -1},
      {"B", "a", -1},
      {"tmp01", "tmp1", 0},
      {"", "", 0},
      {"", "a", -1},
      {"a10b", "a10a", 1},
      {"a10", "a10", 0},
      {"k2x", "k10", -1},
      // A digit run wraps modulo 2^32.
      {"v4294967296", "v0", 0},
      {"v4294967297", "v1", 0},
      // Bytes from 128 on are negative and order before ASCII.
      {"\xc3\xa4", "A", -1},
      {"a\x80", "a!", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CompareNum, StopsAtTheGivenLength) {
  // Only the given range counts: what follows is never read.
  EXPECT_EQ(CompareNum("a10", 2, "a1", 2), 0);
  EXPECT_LT(CompareNum("a2zz", 2, "a10", 3), 0);
}

} // namespace
