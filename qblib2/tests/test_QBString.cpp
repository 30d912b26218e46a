#include "qblib2/Types/QBString.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

typedef TQBString<char> S;
typedef TQBString<wchar_t> WS;

// Narrow test texts widened byte by byte.
WS AsciiWide(const char *s) {
  WS w;
  for (; *s; ++s)
    w += wchar_t(static_cast<signed char>(*s));
  return w;
}

TEST(QBString, ConstructionAndAssignment) {
  EXPECT_THROW(S((const char *)nullptr), std::logic_error);
  EXPECT_EQ("aaa", S('a', 3));
  EXPECT_EQ("", S(TPLCSTR<char>()));
  EXPECT_EQ(L"abcd", WS(TPLCSTR<wchar_t>(L"ab"), TPLCSTR<wchar_t>(L"cd")));
  EXPECT_EQ(L"cd", WS(TPLCSTR<wchar_t>(), TPLCSTR<wchar_t>(L"cd")));
  // Two views joined, narrow as well; invalid views count as empty.
  struct JoinCase {
    TPLCSTR<char> a, b;
    const char *expect;
  } joins[] = {
      {"ab", "cd", "abcd"},
      {TPLCSTR<char>(), "cd", "cd"},
      {"ab", TPLCSTR<char>(), "ab"},
      {TPLCSTR<char>(), TPLCSTR<char>(), ""},
      {TPLCSTR<char>("x[0]yz", 4), "['k']", "x[0]['k']"},
  };
  for (const JoinCase &j : joins)
    EXPECT_EQ(j.expect, S(j.a, j.b)) << j.expect;
  // A pointer with a zero count stays the pointer-and-count form.
  EXPECT_EQ("", S("abc", 0));
  EXPECT_EQ("ab", S("abc", 2));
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

namespace {

TEST(QBString, AccessAndViews) {
  S s("abc");
  EXPECT_EQ(3u, s.GetLength());
  EXPECT_EQ(3u, s.lc_str().size());
  EXPECT_EQ(s.data(), TPLCSTR<char>(s).c_str());
  EXPECT_EQ('c', s.GetReverse(0));
  EXPECT_EQ('a', s.GetReverse(2));
  s.GetReverse(0) = 'C';
  EXPECT_EQ("abC", s);
  EXPECT_EQ(s.data() + 3, s.endPtr());
  S e;
  EXPECT_EQ(nullptr, e.beginPtr());
  EXPECT_EQ(nullptr, e.endPtr());
  WS w(L"ab");
  EXPECT_EQ(8u, w.sizeInBytes());
  S big('x', 1000);
  size_t cap = big.capacity();
  big.Clear();
  EXPECT_TRUE(big.IsEmpty());
  EXPECT_EQ(cap, big.capacity());
}

TEST(QBString, TrimAndEdit) {
  S s("  ab ");
  EXPECT_EQ(3u, s.Trim(' '));
  EXPECT_EQ("ab", s);
  S t("xxabxx");
  EXPECT_EQ(0u, t.TrimLeft(TPLCSTR<char>("")));
  EXPECT_EQ(2u, t.TrimLeft(TPLCSTR<char>("xy")));
  EXPECT_EQ(2u, t.TrimRight(TPLCSTR<char>("x")));
  EXPECT_EQ("ab", t);
  S only("  \t ");
  EXPECT_EQ(4u, only.Trim(" \t"));
  EXPECT_TRUE(only.IsEmpty());
  S n("a");
  EXPECT_EQ(0u, n.Trim((const char *)nullptr));
  S c("Hello, World \xC9");
  c.MakeLower();
  EXPECT_EQ("hello, world \xC9", c);
  c.MakeUpper();
  EXPECT_EQ("HELLO, WORLD \xC9", c);
  WS wc(L"Ab\u00E9");
  EXPECT_EQ(L"AB\u00E9", WS(wc).MakeUpper());
  EXPECT_EQ(L"\u00E9bA", wc.MakeReverse());
  S r("banana");
  EXPECT_EQ(3u, r.Remove('a'));
  EXPECT_EQ("bnn", r);
  EXPECT_EQ("nn", r.RemoveAt(0));
  EXPECT_EQ("", r.RemoveAt(0, 2));
}

TEST(QBString, ReplaceStr) {
  struct Case {
    const char *text;
    const char *from;
    const char *to;
    size_t max;
    const char *expect;
    size_t count;
  } cases[] = {
      {"aXa", "a", "bb", size_t(-1), "bbXbb", 2},
      {"aXa", "a", "bb", 1, "bbXa", 1},
      {"aXa", "a", "bb", 0, "aXa", 0},
      {"aaa", "aa", "b", size_t(-1), "ba", 1},
      {"xxx", "x", "y", size_t(-1), "yyy", 3},
      {"xxx", "x", "y", 2, "yyx", 2},
      {"abc", "", "y", size_t(-1), "abc", 0},
      {"abc", "z", "yy", size_t(-1), "abc", 0},
      {"abcabc", "bc", "", size_t(-1), "aa", 2},
      {"aaaa", "aa", "a", size_t(-1), "aa", 2},
      // Replacement text containing the search text does not loop.
      {"ab", "a", "aa", size_t(-1), "aab", 1},
      {"aa", "a", "b", size_t(-1), "bb", 2},
  };
  for (const Case &c : cases) {
    S s(c.text);
    EXPECT_EQ(c.count, s.ReplaceStr(c.from, c.to, c.max)) << c.text << " " << c.from;
    EXPECT_EQ(c.expect, s) << c.text << " " << c.from;
  }
  S inv("a-b");
  EXPECT_EQ(1u, inv.ReplaceStr("-", TPLCSTR<char>(), size_t(-1)));
  EXPECT_EQ("ab", inv);
  // Texts that point into the string itself.
  S self("abcabc");
  EXPECT_EQ(2u, self.ReplaceStr(self.lc_str().Mid(0, 1), self.lc_str().Mid(1, 2), size_t(-1)));
  EXPECT_EQ("bcbcbcbc", self);
  WS w(L"aXa");
  EXPECT_EQ(2u, w.ReplaceStr(L"a", L"bb", size_t(-1)));
  EXPECT_EQ(L"bbXbb", w);
}

TEST(QBString, CompareNum) {
  struct Case {
    const char *a;
    const char *b;
    int expect;
  } cases[] = {
      {"a2", "a10", -1},
      {"file007", "file7", 0},
      {"x", "5", -1},
      {"5", "x", 1},
      {"a", "a1", -1},
      {"B", "a", -1},
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"a10b", "a10a", 1},
      {"abc", "abc", 0},
      {"\xE4", "a", -1},
      {"10", "9", 1},
      {"1", "01x", -1},
      // Digit runs wrap at 32 bits: 4294967297 reads as 1.
      {"4294967297", "1", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.expect, S(c.a).CompareNum(c.b)) << c.a << " vs " << c.b;
    EXPECT_EQ(c.expect, AsciiWide(c.a).CompareNum(AsciiWide(c.b))) << c.a << " vs " << c.b;
  }
}

TEST(QBString, ForwardedOperations) {
  S s("abc");
  EXPECT_TRUE(s.Contains("b", -1));
  EXPECT_TRUE(s.Contains("a", 0));
  EXPECT_TRUE(s.Contains("c", 0, true));
  EXPECT_FALSE(s.Contains("c", 0, false));
  EXPECT_TRUE(s.ContainsNoCase("AB", 0));
  EXPECT_EQ(1u, s.Find("bc"));
  EXPECT_EQ(size_t(-1), s.Find('z'));
  EXPECT_EQ(1, S("4294967297").ToInt());
  EXPECT_EQ(3389u, S("abc").GetHash());
  EXPECT_EQ(3389u, WS(L"abc").GetHash());
  EXPECT_EQ(-1, s.Compare("abd"));
  EXPECT_TRUE(s.EqualNoCase("ABC"));
  EXPECT_TRUE(S("1e5").IsFloatNumber());
  EXPECT_EQ(0.5, S(".5").ToFloat());
}

TEST(QBString, NarrowWide) {
  const wchar_t wide[] = {0x41, 0xE9, 0x20AC, 0};
  EXPECT_EQ("\x41\xE9?", WS(wide).ToAscii());
  WS u = S("\xE9").ToUnicode();
  ASSERT_EQ(1u, u.size());
  EXPECT_EQ(wchar_t(0xE9), u[0]);
}

} // namespace
