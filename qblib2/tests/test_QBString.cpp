#include "qblib2/Types/QBString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

typedef TQBString<char> S;
typedef TQBString<wchar_t> WS;

TEST(QBString, ConstructionAndAssignment) {
  EXPECT_THROW(S((const char*)nullptr), std::logic_error);
  EXPECT_EQ("aaa", S('a', 3));
  EXPECT_EQ("", S(TPLCSTR<char>()));
  EXPECT_EQ(L"abcd", WS(TPLCSTR<wchar_t>(L"ab"), TPLCSTR<wchar_t>(L"cd")));
  EXPECT_EQ(L"cd", WS(TPLCSTR<wchar_t>(), TPLCSTR<wchar_t>(L"cd")));
  std::ostringstream os;
  os << 42;
  EXPECT_EQ("42", S(os));
  S s;
  s = "x";
  s += 'y';
  s += std::string("z");
  s += TPLCSTR<char>("w");
  s += TPLCSTR<char>();
  EXPECT_EQ("xyzw", s);
  s = 'q';
  EXPECT_EQ("q", s);
  s = TPLCSTR<char>();
  EXPECT_TRUE(s.IsEmpty());
  S chain;
  chain.assign("ab").append("cd").insert(0, "<").append(1, '>');
  EXPECT_EQ("<abcd>", chain);
  EXPECT_THROW(chain.insert(100, "x"), std::out_of_range);
  EXPECT_EQ(S("a-b"), chain.replace(0, chain.size(), "a-b"));
}

TEST(QBString, Substrings) {
  S abc("abc");
  EXPECT_EQ("", abc.Right(5));
  EXPECT_EQ("", abc.Mid(4));
  EXPECT_EQ("abc", abc.Left(5));
  EXPECT_EQ("bc", abc.Right(2));
  S path("dir/file.txt");
  EXPECT_EQ("dir", path.LeftTo('/'));
  EXPECT_EQ("file.txt", path.RightTo('/'));
  EXPECT_EQ("name", S("name").LeftTo('/'));
  EXPECT_EQ("name", S("name").RightTo('/'));
  EXPECT_EQ("12", S("a1b2").SpanIncluding("0123456789"));
  EXPECT_EQ("ab", S("a1b2").SpanExcluding("0123456789"));
}

TEST(QBString, FormatBasics) {
  S s("old content");
  EXPECT_EQ("5", s.Format("%d", 5));
  WS w;
  EXPECT_EQ(L"x=7", w.Format(L"x=%d", 7));
}

} // namespace
