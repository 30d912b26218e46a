/*
 * Fixes the behaviour of the string view TPLCSTR for narrow and wide characters: construction,
 * sub-views, searching, comparing, number parsing and hashing. Most cases sit at the edges, such
 * as null against empty, positions at or past the end, empty search texts and numbers that
 * overflow. A view refers to the caller's characters through a pointer and a length, so several
 * cases check that nothing beyond that length is read. Narrow and wide views are expected to agree
 * wherever their character values do.
 */
#include "qblib2/Types/LCStr.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef TPLCSTR<char> V;
typedef TPLCSTR<wchar_t> W;
// Returned by the searches for "not found", and passed to Contains to mean "at any position".
const size_t npos = size_t(-1);

TEST(LCStr, ConstructionAndValidity) {
  // A null view is invalid but still usable: its size is 0 and c_str_safe gives an empty string. A
  // view of "" is just as empty, yet valid.
  V null((const char *)nullptr);
  EXPECT_FALSE(null.isValid());
  EXPECT_EQ(0u, null.size());
  EXPECT_STREQ("", null.c_str_safe());
  EXPECT_TRUE(null.empty());
  V def;
  EXPECT_FALSE(def.isValid());
  V e("");
  EXPECT_TRUE(e.isValid());
  EXPECT_TRUE(e.empty());
  std::string s("hello");
  V vs(s);
  EXPECT_EQ(5u, vs.size());
  // The same address shows that nothing is copied, so the string must outlive the view.
  EXPECT_EQ(s.data(), vs.c_str());
  V sv(std::string_view("abc", 2));
  EXPECT_EQ(2u, sv.size());
  W w(L"ab");
  EXPECT_EQ(8u, w.sizeInBytes());
  V x("abcdef");
  x += 2;
  EXPECT_TRUE(x.Equal("cdef"));
  // Moving back uncovers the 'b' skipped before, which works only while the characters ahead of
  // the view still exist.
  x -= 1;
  EXPECT_TRUE(x.Equal("bcdef"));
  V old = x++;
  EXPECT_TRUE(old.Equal("bcdef"));
  EXPECT_TRUE(x.Equal("cdef"));
  EXPECT_TRUE((++x).Equal("def"));
  EXPECT_EQ('d', *x);
  x.clear();
  EXPECT_FALSE(x.isValid());
}

TEST(LCStr, SubViews) {
  V abc("abc");
  // Position 3 is the end of the text and gives a valid empty view; position 4 lies past it and
  // gives an invalid one.
  EXPECT_TRUE(abc.Mid(3, 5).isValid());
  EXPECT_TRUE(abc.Mid(3, 5).empty());
  EXPECT_FALSE(abc.Mid(4, 5).isValid());
  EXPECT_TRUE(abc.Left(100).Equal("abc"));
  // Left cuts an excessive count down to the length, but Right answers it with an invalid view.
  EXPECT_FALSE(abc.Right(100).isValid());
  EXPECT_TRUE(abc.Right(2).Equal("bc"));
  EXPECT_TRUE(abc.Right(3).Equal("abc"));
  EXPECT_TRUE(abc.Mid(1).Equal("bc"));
  EXPECT_TRUE(abc.Mid(1, 1).Equal("b"));
}

} // namespace

namespace {

TEST(LCStr, Search) {
  V abc("abc");
  // An empty text is found wherever the search starts inside the view, but not from the end
  // position 3. The reverse search reports the length itself, and an empty view gives no match
  // either way.
  EXPECT_EQ(0u, abc.Find("", 0));
  EXPECT_EQ(npos, abc.Find("", 3));
  EXPECT_EQ(3u, abc.FindReverse(""));
  EXPECT_EQ(npos, V("").FindReverse(""));
  EXPECT_EQ(npos, V().Find("", 0));
  V ab("abxab");
  EXPECT_EQ(3u, ab.FindReverse("ab"));
  EXPECT_EQ(3u, ab.Find("ab", 1));
  EXPECT_EQ(0u, ab.Find("ab", 0));
  EXPECT_EQ(npos, ab.Find("abxabx", 0));
  EXPECT_EQ(npos, ab.Find("ab", 100));
  EXPECT_EQ(npos, ab.Find('a', 5));
  EXPECT_EQ(4u, ab.Find('b', 2));
  EXPECT_EQ(4u, ab.FindReverse('b'));
  EXPECT_EQ(npos, ab.FindReverse('z'));
  // Overlapping matches are found by independent calls.
  V aaa("aaaa");
  EXPECT_EQ(1u, aaa.Find("aa", 1));
  EXPECT_EQ(2u, aaa.FindReverse("aa"));

  EXPECT_EQ(2u, ab.FindOf("xy", 0));
  // An empty set matches no character, so FindOf fails, while FindNotOf accepts the very first
  // character it looks at.
  EXPECT_EQ(npos, ab.FindOf("", 0));
  EXPECT_EQ(2u, ab.FindReverseOf("x"));
  EXPECT_EQ(2u, ab.FindNotOf("ab", 0));
  EXPECT_EQ(3u, ab.FindNotOf("", 3));
  EXPECT_EQ(npos, ab.FindNotOf("abx", 0));
  EXPECT_EQ(2u, ab.FindReverseNotOf("ab"));
  EXPECT_EQ(4u, ab.FindReverseNotOf(""));
  EXPECT_EQ(npos, V("").FindNotOf("", 0));
  EXPECT_EQ(npos, V("").FindReverseNotOf(""));
}

TEST(LCStr, SearchNoCase) {
  EXPECT_EQ(2u, V("abx").FindNoCase('X', 0));
  EXPECT_EQ(2u, V("AbA").FindReverseNoCase('a'));
  EXPECT_EQ(1u, V("xAbC").FindNoCase("aBc", 0));
  EXPECT_EQ(3u, V("abcABC").FindReverseNoCase("Abc"));
  EXPECT_EQ(1u, V("a1b").FindNoCase('1', 0));
  // Only ASCII letters fold.
  EXPECT_EQ(npos, V("\xC9").FindNoCase('\xE9', 0));
  EXPECT_EQ(npos, W(L"\u00C9").FindNoCase(L'\u00E9', 0));
}

TEST(LCStr, Contains) {
  struct Case {
    const char *view;
    const char *text;
    // Number of characters between the text and the chosen end of the view; the match must lie
    // exactly there. "abcd" contains "c" at 1 from the end because only 'd' follows. An empty text
    // matches at any distance, even 7 in a view of three.
    size_t pos;
    bool fromEnd;
    bool expect;
  } cases[] = {
      {"abc", "ab", 0, false, true},   {"cab", "ab", 0, false, false},
      {"cab", "ab", 0, true, true},    {"bcd", "abcd", 0, true, false},
      {"abc", "", 7, false, true},     {"abc", "", 7, true, true},
      {"abc", "b", npos, false, true}, {"abc", "d", npos, false, false},
      {"abcd", "b", 1, false, true},   {"abcd", "c", 1, true, true},
      {"abcd", "d", 4, false, false},  {"abcd", "a", 4, true, false},
      {"abcd", "a", 3, true, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.expect, V(c.view).Contains(c.text, c.pos, c.fromEnd))
        << c.view << " " << c.text << " " << c.pos;
  }
  EXPECT_TRUE(V("ABC").ContainsNoCase("bc", 0, true));
  EXPECT_FALSE(V("ABC").Contains("bc", 0, true));
  EXPECT_TRUE(V("ABC").ContainsNoCase("b", npos, false));
}

TEST(LCStr, Compare) {
  EXPECT_EQ(-1, V("ab").Compare("abc"));
  EXPECT_EQ(1, V("abc").Compare("ab"));
  EXPECT_EQ(0, V("abc").Compare("abc"));
  // Narrow characters compare as signed values: 0xE4 counts as -28 and sorts before 'a'. The wide
  // 0xE4 stays positive.
  EXPECT_EQ(-1, V("\xE4").Compare("a"));
  EXPECT_EQ(-1, V("abc").CompareNoCase("ABD"));
  EXPECT_EQ(0, V("abc").CompareNoCase("ABC"));
  EXPECT_EQ(-1, W(L"\xE4").Compare(L"\xFF"));
  EXPECT_EQ(-1, W(L"\x80000000").Compare(L"a")); // signed 32-bit
  EXPECT_TRUE(V().Equal(V("")));
  EXPECT_TRUE(V("aB").EqualNoCase("Ab"));
  EXPECT_FALSE(V("aB").Equal("Ab"));
  EXPECT_FALSE(V("a").EqualNoCase("ab"));
  TPLCSTR<char>::hash h;
  // With two arguments the object acts as a less-than order, with one it returns the hash, so it
  // can serve both kinds of container.
  EXPECT_TRUE(h(V("a"), V("b")));
  EXPECT_FALSE(h(V("b"), V("a")));
  EXPECT_EQ(3389u, h(V("abc")));
}

TEST(LCStr, NumberTests) {
  EXPECT_TRUE(V("-12").IsNumber());
  EXPECT_TRUE(V("+0").IsNumber());
  EXPECT_FALSE(V("+").IsNumber());
  EXPECT_FALSE(V("12a").IsNumber());
  EXPECT_FALSE(V("").IsNumber());
  EXPECT_FALSE(V(" 1").IsNumber());
  EXPECT_TRUE(V("1aF").IsHexNumber());
  EXPECT_FALSE(V("0x1F").IsHexNumber());
  EXPECT_FALSE(V("").IsHexNumber());
  EXPECT_FALSE(V("-1").IsHexNumber());
  // The check covers form only and does not demand digits, so "." and "e" pass. The letter d is
  // accepted as an exponent mark like e.
  for (const char *yes :
       {".", "e5", "1e", "1e+", "-.5", "1.5", "1.5e-3", "1d3", "+2D+7", "12", "3.", "e"})
    EXPECT_TRUE(V(yes).IsFloatNumber()) << yes;
  for (const char *no : {"", "+", "1.2.3", " 1", "1e5x", "1x", "1e+-5", "1ee"})
    EXPECT_FALSE(V(no).IsFloatNumber()) << no;
}

TEST(LCStr, NumberParsing) {
  EXPECT_EQ(-42, V("  -42abc").ToInt());
  EXPECT_EQ(0, V("abc").ToInt());
  EXPECT_EQ(0, V("-").ToInt());
  EXPECT_EQ(0, V("   ").ToInt());
  EXPECT_EQ(0, V().ToInt());
  // Overflow wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and 2^31 lands on the smallest
  // int.
  EXPECT_EQ(1, V("4294967297").ToInt());
  EXPECT_EQ(-2147483647 - 1, V("2147483648").ToInt());
  EXPECT_EQ(7, V("+7").ToInt());
  EXPECT_EQ(0, V("\t7").ToInt()); // only blanks are skipped
  // The unsigned form knows no minus sign, so it stops at once and returns 0.
  EXPECT_EQ(0u, V("-1").ToUInt());
  EXPECT_EQ(4294967295u, V(" 4294967295").ToUInt());
  EXPECT_EQ(1u, V("4294967297").ToUInt());
  EXPECT_EQ(-255, V(" -ff").ToHexInt());
  EXPECT_EQ(-1, V("FFFFFFFF").ToHexInt());
  // Parsing stops at the 'x', which leaves the leading 0; a prefix must be removed by the caller.
  EXPECT_EQ(0, V("0x1F").ToHexInt());
  EXPECT_EQ(0x1A, V("1Ag").ToHexInt());
  // The view's length is honoured: no reading past it.
  EXPECT_EQ(12, V("123", 2).ToInt());
  // ToFloat stops at the 'd' although IsFloatNumber accepts it, so a positive check does not mean
  // that the whole text is converted.
  EXPECT_EQ(1.0, V("1d3").ToFloat());
  EXPECT_TRUE(V("1d3").IsFloatNumber());
  EXPECT_EQ(0.0, V("abc").ToFloat());
  EXPECT_EQ(0.0, V().ToFloat());
  EXPECT_EQ(-2.5e3, V("  -2.5e3xyz").ToFloat());
  EXPECT_EQ(1.5, V("1.5", 3).ToFloat());
  EXPECT_EQ(1.0, V("1.5", 1).ToFloat());
  EXPECT_EQ(1.5, W(L"1.5").ToFloat());
  EXPECT_EQ(2.0, W(L"2\u20AC").ToFloat());
  EXPECT_EQ(-42, W(L"  -42abc").ToInt());
  EXPECT_EQ(1, W(L"4294967297").ToInt());
  EXPECT_EQ(-255, W(L" -ff").ToHexInt());
}

TEST(LCStr, Hash) {
  EXPECT_EQ(0u, V("").GetHash());
  EXPECT_EQ(0u, V().GetHash());
  // The hash starts with the length, then multiplies by 5 and adds each character: 3 * 5 + 97 =
  // 112, 112 * 5 + 98 = 658, 658 * 5 + 99 = 3389.
  EXPECT_EQ(3389u, V("abc").GetHash());
  EXPECT_EQ(3389u, W(L"abc").GetHash());
  // Bytes above 0x7F count as negative values.
  EXPECT_EQ(uint64_t(1 * 5 + (0xE4 - 256)), V("\xE4").GetHash());
  EXPECT_EQ(uint64_t(1 * 5 - 1), W(L"\xFFFFFFFF").GetHash());
  std::string longText(1000, 'z');
  // A thousand characters overflow 64 bits many times, and both widths must wrap alike.
  EXPECT_EQ(V(longText).GetHash(), W(std::wstring(1000, L'z')).GetHash());
}

} // namespace
