#include "qblib2/Types/QBStringVector.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace {

typedef TQBString<char> S;
typedef TQBStringVector<char> SV;
typedef TQBStringVector<wchar_t> WV;

std::string TempPath(const char *name) {
  return std::string(::testing::TempDir()) + "/qbsv_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(QBStringVector, SplitAndJoin) {
  SV v;
  EXPECT_EQ((SV{"a", "", "b"}), v.SetSplit("a,,b", ","));
  EXPECT_EQ((SV{"a", "b,c"}), v.SetSplit("a,b,c", ",", 2));
  EXPECT_EQ((SV{""}), v.SetSplit("", ","));
  EXPECT_EQ((SV{"a", "b"}), v.SetSplit("a::b", "::"));
  EXPECT_EQ((SV{"a", ""}), v.SetSplit("a,", ","));
  EXPECT_EQ((SV{"a,b"}), v.SetSplit("a,b", ",", 0));
  EXPECT_EQ((SV{"a,b"}), v.SetSplit("a,b", ",", 1));
  // An empty separator keeps the text whole.
  EXPECT_EQ((SV{"abc"}), v.SetSplit("abc", ""));
  EXPECT_EQ((SV{"abc"}), v.SetSplit("abc", TPLCSTR<char>()));
  EXPECT_EQ((SV{""}), v.SetSplit(TPLCSTR<char>(), ","));
  EXPECT_EQ("a--b", (SV{"a", "", "b"}).GetJoin("-"));
  EXPECT_EQ("", SV().GetJoin("-"));
  EXPECT_EQ("x\r\ny", (SV{"x", "y"}).GetLine("\r\n", false));
  EXPECT_EQ("x\r\ny\r\n", (SV{"x", "y"}).GetLine("\r\n", true));
  EXPECT_EQ("", SV().GetLine("\r\n", true));
  EXPECT_EQ("", SV().GetLine("\r\n", false));
  WV w;
  EXPECT_EQ((WV{L"a", L"b"}), w.SetSplit(L"a\u20ACb", L"\u20AC"));
}

TEST(QBStringVector, Lines) {
  struct Case {
    std::string text;
    SV expect;
  } cases[] = {
      {"a\r\nb\n\nc", {"a", "b", "", "c"}},
      {"a\n", {"a"}},
      {"a\r", {"a\r"}},
      {"\r\n", {""}},
      {"", {}},
      {"\n", {""}},
      {"a\rb\n", {"a\rb"}},
      {"\r\r\n", {"\r"}},
  };
  for (const Case &c : cases) {
    SV v;
    EXPECT_EQ(c.expect.size(), v.SetLine(c.text));
    EXPECT_EQ(c.expect, v) << c.text;
  }
  SV v{"keep"};
  EXPECT_EQ(3u, v.SetLine("x\ny"));
  EXPECT_EQ((SV{"keep", "x", "y"}), v);
}

TEST(QBStringVector, LineFiles) {
  std::string path = TempPath("lines.txt");
  SV v{"one", "", "th\xE9"};
  ASSERT_TRUE(v.WriteLineFile(path.c_str()));
  EXPECT_EQ("one\r\n\r\nth\xE9\r\n", ReadAll(path));
  SV back{"first"};
  ASSERT_TRUE(back.ReadLineFile(path.c_str()));
  EXPECT_EQ((SV{"first", "one", "", "th\xE9"}), back);

  WV w{L"\u00E9", L"\u20AC"};
  ASSERT_TRUE(w.WriteLineFile(std::wstring(path.begin(), path.end()).c_str()));
  EXPECT_EQ("\xE9\r\n?\r\n", ReadAll(path));
  WV wback;
  ASSERT_TRUE(wback.ReadLineFile(std::wstring(path.begin(), path.end()).c_str()));
  EXPECT_EQ((WV{L"\u00E9", L"?"}), wback);

  ASSERT_TRUE(SV().WriteLineFile(path.c_str()));
  EXPECT_EQ("", ReadAll(path));
  SV none;
  EXPECT_TRUE(none.ReadLineFile(path.c_str()));
  EXPECT_TRUE(none.empty());
  std::remove(path.c_str());

  SV keep{"k"};
  EXPECT_FALSE(keep.ReadLineFile((path + ".missing").c_str()));
  EXPECT_EQ((SV{"k"}), keep);
  EXPECT_FALSE(keep.WriteLineFile("/nonexistent-dir/x.txt"));
  // A directory opens but reads nothing; its reported size (the largest
  // offset on some file systems) must not be taken as a length.
  std::string dir = ::testing::TempDir();
  EXPECT_NO_THROW(EXPECT_TRUE(keep.ReadLineFile(dir.c_str())));
  EXPECT_EQ((SV{"k"}), keep);
  // A full device must not look like success.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE((SV{"data"}).WriteLineFile("/dev/full"));
  }
  // Wide file names are passed on in UTF-8.
  std::string utf8Name = path + "_\xC3\xA9\xE2\x82\xAC";
  std::wstring wideName = std::wstring(path.begin(), path.end()) + L"_\u00E9\u20AC";
  ASSERT_TRUE((WV{L"w"}).WriteLineFile(wideName));
  EXPECT_EQ("w\r\n", ReadAll(utf8Name));
  std::remove(utf8Name.c_str());
  // The path view need not be terminated.
  std::string padded = path + "XYZ";
  ASSERT_TRUE((SV{"p"}).WriteLineFile(TPLCSTR<char>(padded.data(), path.size())));
  EXPECT_EQ("p\r\n", ReadAll(path));
  std::remove(path.c_str());
}

TEST(QBStringVector, CommaLists) {
  SV v;
  EXPECT_EQ(3u, v.SetCommaList("x, y\\,z, \\ w"));
  EXPECT_EQ((SV{"x", "y,z", " w"}), v);
  EXPECT_EQ("x, y\\,z, \\ w", v.GetCommaList());
  struct Case {
    const char *text;
    SV expect;
  } cases[] = {
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"a, ,", {"a", ""}},
      {"a\\nb", {"a\\nb"}},
      {"a \\", {"a \\"}},
      {"", {}},
      {"  a  ", {"a  "}},
      {"\\,", {","}},
      {",", {""}},
  };
  for (const Case &c : cases) {
    SV r;
    EXPECT_EQ(c.expect.size(), r.SetCommaList(c.text)) << c.text;
    EXPECT_EQ(c.expect, r) << c.text;
  }
  SV app{"pre"};
  EXPECT_EQ(2u, app.SetCommaList("b"));
  EXPECT_EQ("", SV().GetCommaList());
  EXPECT_EQ("a, \\,b\\, , \\ c", (SV{"a", ",b, ", " c"}).GetCommaList());
}

TEST(QBStringVector, SetParameter) {
  SV v;
  EXPECT_EQ(4u, v.SetParameter("  one \"two three\"  \"\" four", false, 0));
  EXPECT_EQ((SV{"one", "two three", "", "four"}), v);
  EXPECT_EQ(3u, v.SetParameter("a b c d", false, 3));
  EXPECT_EQ((SV{"a", "b", "c d"}), v);
  EXPECT_EQ(1u, v.SetParameter("x \"unclosed", false, 0));
  EXPECT_EQ((SV{"x"}), v);
  EXPECT_EQ(1u, v.SetParameter("\"a\\tb\\07\"", true, 0));
  EXPECT_EQ((SV{S("a\tb\x07")}), v);
  EXPECT_EQ(1u, v.SetParameter("\"a\\tb\\07\"", false, 0));
  EXPECT_EQ((SV{"a\\tb\\07"}), v);
  EXPECT_EQ(1u, v.SetParameter("ab\"c d\"e", true, 0));
  EXPECT_EQ((SV{"abc de"}), v);
  // The rest after the limit stays as it stands.
  EXPECT_EQ(2u, v.SetParameter("  a   \"b c\" \\\"d", true, 2));
  EXPECT_EQ((SV{"a", "\"b c\" \\\"d"}), v);
  EXPECT_EQ(1u, v.SetParameter("  a b ", true, 1));
  EXPECT_EQ((SV{"a b "}), v);
  EXPECT_EQ(1u, v.SetParameter("  a b", true, -5));
  EXPECT_EQ((SV{"a b"}), v);
  // Escapes work only inside quotes; an unknown one keeps its backslash.
  EXPECT_EQ(1u, v.SetParameter("a\\nb", true, 0));
  EXPECT_EQ((SV{"a\\nb"}), v);
  EXPECT_EQ(1u, v.SetParameter("\"\\q\\\\\\\"\\r\\n\\9\"", true, 0));
  EXPECT_EQ((SV{"\\q\\\"\r\n\\9"}), v);
  // A backslash as the last character of the text.
  EXPECT_EQ(0u, v.SetParameter("\"ab\\", true, 0));
  EXPECT_EQ(1u, v.SetParameter("ab\\", true, 0));
  EXPECT_EQ((SV{"ab\\"}), v);
  // Control characters and the blank separate; 0x80..0xFF do not.
  EXPECT_EQ(3u, v.SetParameter("a\tb\x01\xE9\xFF", true, 0));
  EXPECT_EQ((SV{"a", "b", "\xE9\xFF"}), v);
  EXPECT_EQ(0u, v.SetParameter("", true, 0));
  EXPECT_EQ(0u, v.SetParameter(" \t ", true, 0));
  WV w;
  EXPECT_EQ(2u, w.SetParameter(L"\u20AC \"x\\ty\"", true, 0));
  EXPECT_EQ((WV{L"\u20AC", L"x\ty"}), w);
}

TEST(QBStringVector, GetParameter) {
  EXPECT_EQ("gcc \"my file.c\" \"\"", (SV{"gcc", "my file.c", ""}).GetParameter(true, ' '));
  EXPECT_EQ("\"\\t\\\"\"", (SV{"\t\""}).GetParameter(true, ' '));
  EXPECT_EQ("\xC3\xA9", (SV{"\xC3\xA9"}).GetParameter(true, ' '));
  EXPECT_EQ("\"\\01\\27 \\\\\\r\\n\"", (SV{S("\x01\x1B \\\r\n")}).GetParameter(true, ' '));
  EXPECT_EQ("\"a\tb\",c", (SV{"a\tb", "c"}).GetParameter(false, ','));
  EXPECT_EQ("a\\b", (SV{"a\\b"}).GetParameter(true, ' '));
  EXPECT_EQ("", SV().GetParameter(true, ' '));
}

// Items without a double quote come back unchanged, with and without
// escapes; with escapes quoted items with a quote come back too.
TEST(QBStringVector, ParameterRoundTrip) {
  std::mt19937 rng(12345);
  const char alphabet[] = "ab \t\n\r\\\"\x01\x1F\xE9,x0123456789";
  for (int round = 0; round < 2000; ++round) {
    SV items;
    size_t count = rng() % 5;
    bool escape = rng() % 2;
    for (size_t i = 0; i < count; ++i) {
      S item;
      size_t len = rng() % 6;
      for (size_t k = 0; k < len; ++k)
        item += alphabet[rng() % (sizeof alphabet - 1)];
      bool bareQuote =
          item.Find('"') != size_t(-1) &&
          (!escape || (!item.empty() && item.FindOf(S(" \t\n\r\x01\x1F")) == size_t(-1)));
      if (bareQuote)
        item.Remove('"');
      items.push_back(item);
    }
    S text = items.GetParameter(escape, ' ');
    SV back;
    back.SetParameter(text, escape, 0);
    ASSERT_EQ(items, back) << "text: " << text << " escape " << escape;
  }
}

TEST(QBStringVector, Products) {
  SV a{"a", "b"}, b{"1", "2"};
  SV r;
  EXPECT_EQ((SV{"a1", "a2", "b1", "b2"}), r.Mul(a, b));
  EXPECT_EQ((SV{"p_x", "p_y"}), (SV{"x", "y"}).MulLeft("p_"));
  EXPECT_EQ((SV{"x_s", "y_s"}), (SV{"x", "y"}).MulRight("_s"));
  SV self{"a", "b"};
  EXPECT_EQ((SV{"aa", "ab", "ba", "bb"}), self.Mul(self, self));
  SV left{"1", "2"};
  EXPECT_EQ((SV{"a1", "a2", "b1", "b2"}), left.MulLeft(a));
  SV right{"a", "b"};
  EXPECT_EQ((SV{"a1", "a2", "b1", "b2"}), right.MulRight(b));
  EXPECT_TRUE(r.Mul(a, SV()).empty());
  EXPECT_TRUE(r.Mul(SV(), b).empty());
}

} // namespace
