/*
 * Checks that equal texts share one kept string object, so comparing addresses of str() tells
 * sharing apart from merely equal contents, and that the wrapper otherwise compares, concatenates
 * and streams like its text.
 */
#include "CodeGen/Basic/InternedText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(InternedText, EqualTextsAreOneObject) {
  // Put together at run time, so the match with a cannot come from two equal literals sharing
  // storage.
  const std::string built = std::string("Pl") + "us";
  CInternedText a("Plus"), b(built), c("Minus");
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_NE(&a.str(), &c.str());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // A text longer than the short-string room is kept the same way.
  const std::string longName = "Comp(ScalarInlineIfWithALongName)";
  EXPECT_EQ(&CInternedText(longName).str(), &CInternedText(longName.c_str()).str());
}

TEST(InternedText, ReadsAsItsText) {
  CInternedText none, plus("Plus");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, "");
  // The default-constructed text and one made from "" are the same object too.
  EXPECT_EQ(&none.str(), &CInternedText("").str());
  EXPECT_EQ(plus, "Plus");
  EXPECT_EQ(plus, std::string("Plus"));
  EXPECT_NE(plus, "Plu");
  EXPECT_EQ(plus.size(), 4u);
  EXPECT_STREQ(plus.c_str(), "Plus");
  EXPECT_EQ("<" + plus + ">", "<Plus>");
  std::ostringstream os;
  os << plus;
  EXPECT_EQ(os.str(), "Plus");
  // Assigning another text re-points; the first stays kept.
  const std::string *first = &plus.str();
  plus = CInternedText("Times");
  EXPECT_EQ(plus, "Times");
  EXPECT_EQ(*first, "Plus");
}

} // namespace
