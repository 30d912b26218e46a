/*
 * Checks the store that holds a text as lines addressed by a line index from 0 and a sub-index.
 * Sub-index 0 is the line of the text itself; negative and positive ones are pseudo lines placed
 * before and after it. A copy shares the text of its source, and lines set on the copy do not
 * reach the source.
 */
#include "CodeGen/Report/ReportContent.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

namespace {

// Writes each line as "index/sub-index:text" in visiting order, so one comparison checks
// addresses, order and content.
std::vector<std::string> lines(const CReportContent &c) {
  std::vector<std::string> out;
  c.forEach([&](size_t line, int sub, std::string_view text) {
    out.push_back(std::to_string(line) + "/" + std::to_string(sub) + ":" + std::string(text));
  });
  return out;
}

} // namespace

TEST(ReportContent, SplitsAtEveryLineFeed) {
  struct {
    const char *text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"0/0:"}},
      {"a", {"0/0:a"}},
      {"a\nb\n", {"0/0:a", "1/0:b", "2/0:"}},
      {"\n\n", {"0/0:", "1/0:", "2/0:"}},
      {"x\r\ny", {"0/0:x\r", "1/0:y"}},
  };
  for (const auto &c : cases) {
    CReportContent content;
    // A text has one line more than it has line feeds: "a\nb\n" gives three, the last one empty,
    // and an empty text gives one. A CR stays part of its line.
    content.setText(c.text);
    EXPECT_EQ(lines(content), c.want) << c.text;
  }
  CReportContent content;
  content.setText("a\nb");
  EXPECT_EQ(content.find(1, 0).value_or("?"), "b");
  EXPECT_FALSE(content.find(2, 0));
  EXPECT_FALSE(content.find(0, 1));
}

TEST(ReportContent, PseudoLinesAndCopies) {
  CReportContent file;
  file.setText("one\ntwo\nthree");
  CReportContent instance = file; // shares the text
  EXPECT_TRUE(instance.sameTextAs(file));
  CReportContent again;
  again.setText("one\ntwo\nthree"); // equal lines, but a text of its own
  EXPECT_FALSE(again.sameTextAs(file));
  instance.setLine(1, -1, "before two");
  EXPECT_FALSE(instance.sameTextAs(file));
  EXPECT_FALSE(file.sameTextAs(instance));
  instance.setLine(1, 2, "after two");
  // Sub-index 0 replaces the text's own line, where the calls above add new ones beside it.
  instance.setLine(2, 0, "THREE");
  EXPECT_EQ(lines(instance), (std::vector<std::string>{"0/0:one", "1/-1:before two", "1/0:two",
                                                       "1/2:after two", "2/0:THREE"}));
  EXPECT_EQ(lines(file), (std::vector<std::string>{"0/0:one", "1/0:two", "2/0:three"}));
  // A shorter text replaces the lines it has; the others stay.
  instance.setText("ONE");
  EXPECT_EQ(instance.find(0, 0).value_or("?"), "ONE");
  EXPECT_EQ(instance.find(1, 0).value_or("?"), "two");
  EXPECT_EQ(instance.find(2, 0).value_or("?"), "THREE");
}

#if !defined(__SANITIZE_ADDRESS__)
// A large source of short lines: the lines take a small multiple of the
// text, not a map entry and a string each.
TEST(ReportContent, LargeTextStaysNearItsSize) {
  std::string text;
  for (int i = 0; i < 2000000; ++i)
    text += "x = 1;\n"; // 14 MB in 2 million lines
  // Taken once the text is built, so the difference leaves out the text's own storage and covers
  // the content and its copy.
  const size_t before = mallinfo2().uordblks;
  CReportContent content;
  content.setText(text);
  CReportContent copy = content;
  const size_t used = mallinfo2().uordblks - before;
  EXPECT_LT(used, 3 * text.size()) << used;
  // Indexes start at 0, so this is the last of the two million filled lines.
  EXPECT_EQ(copy.find(1999999, 0).value_or("?"), "x = 1;");
}
#endif

TEST(ReportContent, LinesOfOneIndexInSubIndexOrder) {
  CReportContent c;
  c.setText("a\nb");
  c.setLine(0, 2, "p2");
  c.setLine(0, -1, "m1");
  // The text ends at index 1, so this leaves index 2 without a line. The count is the highest
  // index plus one, 4, and includes that gap.
  c.setLine(3, 1, "late");
  using L = std::vector<std::pair<int, std::string_view>>;
  EXPECT_EQ(c.lineAt(0), (L{{-1, "m1"}, {0, "a"}, {2, "p2"}}));
  EXPECT_EQ(c.lineAt(1), (L{{0, "b"}}));
  EXPECT_EQ(c.lineAt(3), (L{{1, "late"}}));
  EXPECT_TRUE(c.lineAt(2).empty());
  EXPECT_EQ(c.lineCount(), 4u);
}
