#include "CodeGen/Report/TextArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Texts kept while many more are made (chunks filled and new ones begun,
// one text larger than a chunk) stay where they were, unchanged.
TEST(TextArena, TextsStayWhereTheyWereMade) {
  CTextArena arena;
  std::vector<std::string> want;
  std::vector<std::string_view> got;
  for (int i = 0; i < 3000; ++i) {
    want.push_back(std::string(size_t(i % 300), char('a' + i % 26)) + std::to_string(i));
    if (i == 1000)
      want.back() = std::string(200 * 1024, 'x');
    got.push_back(arena.append(want.back()));
  }
  size_t bytes = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << i;
    bytes += want[i].size();
  }
  EXPECT_EQ(arena.size(), bytes);
  EXPECT_TRUE(arena.append("").empty());
}

// A room larger than the text written there keeps only the text: the next
// one follows it directly, and the bytes written beyond are not kept.
TEST(TextArena, RoomKeepsOnlyWhatIsAskedFor) {
  CTextArena arena;
  char *room = arena.room(32);
  std::string("abcdefghij0123456789").copy(room, 20);
  const std::string_view first = arena.keep(4);
  EXPECT_EQ(first, "abcd");
  const std::string_view second = arena.append("xy");
  EXPECT_EQ(second.data(), first.data() + 4);
  EXPECT_EQ(first, "abcd");
  EXPECT_EQ(second, "xy");
  EXPECT_EQ(arena.size(), 6u);
  // Kept up to where the writing ended.
  char *at = arena.room(16);
  const std::string_view third = arena.keepTo(std::copy_n("pqr", 3, at));
  EXPECT_EQ(third, "pqr");
  EXPECT_EQ(third.data(), second.data() + 2);
  EXPECT_EQ(arena.size(), 9u);
}
