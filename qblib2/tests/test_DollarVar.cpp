/*
 * Finds, lists and replaces placeholders written as $name or ${name}. FindNextDollarVar searches
 * from a given position and reports the name with a half-open range, from the dollar sign to just
 * past the placeholder. ExtractDollarKeywords gathers the distinct names, and ReplaceDollarKeyword
 * changes the text in place and returns the number of replacements. An opening brace that is never
 * closed stops all three at that point.
 */
#include "qblib2/Misc/DollarVar.h"

#include "qblib2/Types/QBAnyVar.h"

#include <gtest/gtest.h>

using namespace DollarVar;

namespace {

TEST(DollarVar, FindPlainAndBraced) {
  SDollarVar v;
  // The dollar sign is at 2 and the name fills 3 and 4, so end is 5.
  ASSERT_TRUE(FindNextDollarVar("a $xy b", 0, v));
  EXPECT_EQ(v.name, "xy");
  EXPECT_EQ(v.begin, 2u);
  EXPECT_EQ(v.end, 5u);

  ASSERT_TRUE(FindNextDollarVar("${a b}c", 0, v));
  // Braces allow spaces in a name, which would end the plain form.
  EXPECT_EQ(v.name, "a b");
  EXPECT_EQ(v.begin, 0u);
  EXPECT_EQ(v.end, 6u);

  ASSERT_TRUE(FindNextDollarVar("${}", 0, v));
  EXPECT_EQ(v.name, "");
  EXPECT_EQ(v.end, 3u);

  // Lone dollar signs are placeholders with an empty name.
  ASSERT_TRUE(FindNextDollarVar("x$", 0, v));
  EXPECT_EQ(v.name, "");
  EXPECT_EQ(v.end, 2u);
  ASSERT_TRUE(FindNextDollarVar("$ x", 0, v));
  EXPECT_EQ(v.name, "");
  EXPECT_EQ(v.end, 1u);

  ASSERT_TRUE(FindNextDollarVar("$9a_.", 0, v));
  // A name may start with a digit; the dot ends it.
  EXPECT_EQ(v.name, "9a_");

  EXPECT_FALSE(FindNextDollarVar("no dollar", 0, v));
  EXPECT_EQ(v.begin, std::string_view::npos);
  EXPECT_FALSE(FindNextDollarVar("$a", 2, v));
  EXPECT_FALSE(FindNextDollarVar("", 0, v));
}

TEST(DollarVar, UnclosedBraceEndsTheSearch) {
  SDollarVar v;
  EXPECT_FALSE(FindNextDollarVar("${abc $d", 0, v));
  // begin still points at the unclosed brace, unlike the npos left when no dollar sign exists. The
  // later $d is not reached.
  EXPECT_EQ(v.begin, 0u);
  EXPECT_EQ(v.end, std::string_view::npos);
  EXPECT_FALSE(FindNextDollarVar("${", 0, v));
  EXPECT_EQ(ExtractDollarKeywords("$a ${b $c"), (std::set<std::string>{"a"}));
  std::string t = "${x $x";
  EXPECT_EQ(ReplaceDollarKeyword(t, "x", "1"), 0u);
  EXPECT_EQ(t, "${x $x");
}

TEST(DollarVar, Extract) {
  // The lone dollar sign adds the empty name, and the repeated $b appears once.
  EXPECT_EQ(ExtractDollarKeywords("$b ${a} $b $ ${x y}"),
            (std::set<std::string>{"", "a", "b", "x y"}));
  EXPECT_TRUE(ExtractDollarKeywords("plain").empty());
}

TEST(DollarVar, ReplaceOneName) {
  struct Case {
    const char *text;
    const char *name;
    const char *value;
    const char *result;
    size_t count;
  };
  // The name may be passed with its dollar sign, and $xy does not match x. Inserted text is not
  // searched again, so replacing x by ${x} ends after two replacements. A replacement that leaves
  // the text unchanged still counts.
  const Case cases[] = {
      {"$x and ${x}", "x", "1", "1 and 1", 2},
      {"$x and ${x}", "$x", "1", "1 and 1", 2},
      {"$xy $x", "x", "1", "$xy 1", 1},
      {"a $ b$", "x", "1", "a $ b$", 0},
      {"a $ b$", "", "D", "a D bD", 2},
      {"${}", "", "E", "E", 1},
      {"$x", "x", "$x", "$x", 1},
      {"$x$x", "x", "${x}", "${x}${x}", 2},
      {"$x$x", "x", "", "", 2},
      {"${a b}", "a b", "v", "v", 1},
  };
  for (const Case &c : cases) {
    // A fresh copy, because the replacement changes its argument.
    std::string t = c.text;
    EXPECT_EQ(ReplaceDollarKeyword(t, c.name, c.value), c.count) << c.text << " / " << c.name;
    EXPECT_EQ(t, c.result) << c.text << " / " << c.name;
  }
}

TEST(DollarVar, ReplaceFromMapAndVariant) {
  std::string t = "$a-${b}-$c";
  const std::map<std::string, std::string> m = {{"a", "1"}, {"b", "2"}};
  // The count is the sum over all pairs; $c has no entry and stays as it is.
  EXPECT_EQ(ReplaceDollarKeyword(t, m), 2u);
  EXPECT_EQ(t, "1-2-$c");

  CQBAnyVar h;
  h("c").setString(TPLCSTR<char>("x"));
  h("n").setInt32(7);
  std::string u = "$c $n $m";
  // The number is inserted as its text, "7".
  EXPECT_EQ(ReplaceDollarKeyword(u, h), 2u);
  EXPECT_EQ(u, "x 7 $m");

  // A vector's keys are its indexes.
  CQBAnyVar vec;
  vec[0].setString(TPLCSTR<char>("zero"));
  vec[1].setBool(true);
  std::string w = "$0/$1/$2";
  EXPECT_EQ(ReplaceDollarKeyword(w, vec), 2u);
  EXPECT_EQ(w, "zero/true/$2");

  // Pairs apply in order: a value made by an earlier pair is expanded later.
  CQBAnyVar chain;
  chain("a").setString(TPLCSTR<char>("$b"));
  chain("b").setString(TPLCSTR<char>("B"));
  std::string z = "$a";
  // $a becomes $b and then B, which makes two replacements. With b applied first, the text would
  // stop at $b with a count of 1.
  EXPECT_EQ(ReplaceDollarKeyword(z, chain), 2u);
  EXPECT_EQ(z, "B");
}

} // namespace
