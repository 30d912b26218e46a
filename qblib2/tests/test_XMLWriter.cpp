#include "qblib2/Misc/XMLWriter.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string body(const CXMLWriter &w) { return std::string(w.GetDocument()).substr(kDecl.size()); }

TEST(XMLWriter, Declaration) {
  CXMLWriter w;
  EXPECT_EQ(kDecl.size(), 39u);
  EXPECT_EQ(std::string(w.GetDocument()), kDecl);
}

TEST(XMLWriter, DocumentExample) {
  CXMLWriter w;
  w.AddStartTag("root", true);
  w.AddAttribute("a", TPLCSTR<char>("1"));
  w.AddTagContent("item", TPLCSTR<char>("x"));
  w.AddEndTag("root", false, true);
  EXPECT_EQ(std::string(w.GetDocument()), kDecl + "\n<root a=\"1\">\n\t<item>x</item>\n</root>");
}

TEST(XMLWriter, EmptyAndClosedElements) {
  {
    CXMLWriter w;
    w.AddStartTag("x", true);
    w.AddEndTag("x", true, true);
    EXPECT_EQ(body(w), "\n<x/>");
  }
  {
    CXMLWriter w;
    w.AddStartTag("x", true);
    w.AddEndTag("x", false, true);
    EXPECT_EQ(body(w), "\n<x></x>");
  }
  {
    CXMLWriter w;
    w.AddStartTag("r", false);
    w.AddTagContent("e", TPLCSTR<char>(""));
    w.AddEndTag("r", false, true);
    EXPECT_EQ(body(w), "<r>\n\t<e/>\n</r>");
  }
}

// A row of texts in one piece is what the elements one by one give: the
// empty ones as empty-element tags, escapes, and a pending start tag ended.
TEST(XMLWriter, TagContentsAsOneByOne) {
  const TPLCSTR<char> cells[] = {"a", "", "x<&>\"y\n", "", "tail"};
  for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
    CXMLWriter one, row;
    for (CXMLWriter *w : {&one, &row}) {
      w->AddStartTag("table", true);
      w->AddStartTag("tr", true);
    }
    for (size_t k = 0; k < count; ++k)
      one.AddTagContent("td", cells[k]);
    row.AddTagContents("td", cells, count);
    for (CXMLWriter *w : {&one, &row}) {
      w->AddEndTag("tr", false, true);
      w->AddEndTag("table", false, true);
    }
    EXPECT_EQ(body(row), body(one)) << count << " cells";
  }
}

TEST(XMLWriter, NestingAndIndentation) {
  CXMLWriter w;
  w.AddStartTag("a", true);
  w.AddStartTag("b", true);
  w.AddContent(TPLCSTR<char>("t"));
  w.AddEndTag("b", false, true); // only content: stays on its line
  w.AddStartTag("c", true);
  w.AddEmptyElementTag("d");
  w.AddEndTag("c", false, true);
  w.AddEndTag("a", false, true);
  EXPECT_EQ(body(w), "\n<a>\n\t<b>t</b>\n\t<c>\n\t\t<d/>\n\t</c>\n</a>");
}

TEST(XMLWriter, CloseAllTags) {
  CXMLWriter w;
  w.AddStartTag("a", true);
  w.AddStartTag("b", true);
  w.AddStartTag("c", true);
  w.CloseAllTags();
  EXPECT_EQ(body(w), "\n<a>\n\t<b>\n\t\t<c></c>\n\t</b>\n</a>");
  // Nothing open any more: a further close does nothing.
  w.CloseAllTags();
  EXPECT_EQ(body(w), "\n<a>\n\t<b>\n\t\t<c></c>\n\t</b>\n</a>");
}

TEST(XMLWriter, CommentFinishesStartTag) {
  CXMLWriter w;
  w.AddStartTag("a", false);
  w.AddComment("note");
  w.AddDTDFileReference("a", "x\".dtd");
  EXPECT_EQ(body(w), "<a><!-- note -->\n<!DOCTYPE a SYSTEM \"x&#x22;.dtd\">\n");
}

TEST(XMLWriter, ContentRule) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"a\nb", "a&#xA;\nb"},
      {"\t\r", "&#x9;&#xD;"},
      {std::string("x\x01y\0z", 5), "xyz"},
      {"\xE4", "&#xE4;"},
      {"\"'", "\"'"},
      {"\x7F", "\x7F"},
      {"", ""},
      // Plain runs between escapes, at either end and back to back.
      {"&lead and trail<", "&amp;lead and trail&lt;"},
      {"a long plain run\n\nthen\t\x02more \xC3\xA4 end",
       "a long plain run&#xA;\n&#xA;\nthen&#x9;more &#xC3;&#xA4; end"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        std::string(CXMLWriterBase::EscapeContentString(TPLCSTR<char>(c.in.data(), c.in.size()))),
        c.out)
        << c.in;
  EXPECT_EQ(
      std::string(CXMLWriterBase::EscapeContentString(TPLCSTR<wchar_t>(L"\u00E4\u20AC\U0001F600"))),
      "&#xE4;&#x20AC;&#x1F600;");
}

TEST(XMLWriter, RawContentIsUTF8) {
  CXMLWriter w;
  w.AddContent(TPLCSTR<char>("\xE4<"), true);
  w.AddContent(TPLCSTR<wchar_t>(L"\u20AC"), true);
  w.AddContentRaw("<b/>\xE4");
  EXPECT_EQ(body(w), "\xC3\xA4<\xE2\x82\xAC<b/>\xE4");
}

TEST(XMLWriter, AttributeRule) {
  EXPECT_EQ(std::string(CXMLWriterBase::FormatXMLAtt("")), "\"\"");
  EXPECT_EQ(std::string(CXMLWriterBase::FormatXMLAtt("a\"b'\n\t\r&<>\x02\xE4")),
            "\"a&#x22;b'&#xA;&#x9;&#xD;&amp;&lt;&gt;&#xE4;\"");
  EXPECT_EQ(std::string(CXMLWriterBase::FormatXMLAtt("\"quoted run\"")),
            "\"&#x22;quoted run&#x22;\"");
  CXMLWriter w;
  w.AddStartTag("e", false);
  w.AddAttribute("w", TPLCSTR<wchar_t>(L"\u20AC\""));
  w.AddEndTag("e", true, false);
  EXPECT_EQ(body(w), "<e w=\"&#x20AC;&#x22;\"/>");
}

TEST(XMLWriter, CanExpress) {
  EXPECT_FALSE(CXMLWriterBase::CanExpressContentChar(31));
  EXPECT_TRUE(CXMLWriterBase::CanExpressContentChar(32));
  EXPECT_TRUE(CXMLWriterBase::CanExpressContentString(TPLCSTR<char>("ab\xE4")));
  EXPECT_FALSE(CXMLWriterBase::CanExpressContentString(TPLCSTR<char>("a\tb")));
  EXPECT_FALSE(CXMLWriterBase::CanExpressContentString(TPLCSTR<wchar_t>(L"a\nb")));
  EXPECT_TRUE(CXMLWriterBase::CanExpressContentString(TPLCSTR<wchar_t>(L"\u20AC")));
}

TEST(XMLWriter, StreamWriterGivesTheSameBytes) {
  std::ostringstream os;
  {
    CXMLWriterStream s(os);
    s.AddStartTag("r", true);
    s.AddAttribute("k", TPLCSTR<char>("v"));
    s.AddTagContent("i", TPLCSTR<wchar_t>(L"\u00E4"));
    s.CloseAllTags();
  }
  CXMLWriter m;
  m.AddStartTag("r", true);
  m.AddAttribute("k", TPLCSTR<char>("v"));
  m.AddTagContent("i", TPLCSTR<wchar_t>(L"\u00E4"));
  m.CloseAllTags();
  EXPECT_EQ(os.str(), std::string(m.GetDocument()));
}

// Decodes what xmllint prints (UTF-8 and a final line feed) into code points.
std::u32string decodeUTF8(std::string s) {
  if (!s.empty() && s.back() == '\n')
    s.pop_back();
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t v = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n && i + k < s.size(); ++k)
      v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(v);
    i += n + 1;
  }
  return out;
}

TEST(XMLWriter, XmllintAcceptsAndReadsBack) {
  if (!zqvtest::haveProgram("xmllint"))
    GTEST_SKIP() << "xmllint not installed";
  const std::string dir = zqvtest::scratchDir("xml");
  ASSERT_FALSE(dir.empty());

  std::string all;
  for (int c = 0x20; c <= 0xFF; ++c)
    all.push_back(static_cast<char>(c));
  const std::wstring wide = L"\u20AC \u4E2D \U0001F600 <&>";

  {
    CXMLWriter w;
    w.AddStartTag("r", false);
    w.AddAttribute("a", TPLCSTR<char>(all.data(), all.size()));
    w.AddContent(TPLCSTR<char>(all.data(), all.size()));
    w.AddEndTag("r", false, true);
    const std::string path = dir + "/narrow.xml";
    ASSERT_TRUE(zqvtest::writeFile(path, std::string(w.GetDocument())));
    std::string out;
    ASSERT_EQ(zqvtest::run("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
    ASSERT_EQ(zqvtest::run("xmllint --xpath 'string(/r)' '" + path + "'", &out), 0);
    std::u32string expected(all.begin(), all.end());
    for (char32_t &c : expected)
      c &= 0xFF;
    EXPECT_EQ(decodeUTF8(out), expected);
    ASSERT_EQ(zqvtest::run("xmllint --xpath 'string(/r/@a)' '" + path + "'", &out), 0);
    EXPECT_EQ(decodeUTF8(out), expected);
  }
  {
    CXMLWriter w;
    w.AddStartTag("r", false);
    w.AddContent(TPLCSTR<wchar_t>(wide.data(), wide.size()));
    w.AddEndTag("r", false, true);
    const std::string path = dir + "/wide.xml";
    ASSERT_TRUE(zqvtest::writeFile(path, std::string(w.GetDocument())));
    std::string out;
    ASSERT_EQ(zqvtest::run("xmllint --xpath 'string(/r)' '" + path + "'", &out), 0);
    EXPECT_EQ(decodeUTF8(out), std::u32string(wide.begin(), wide.end()));
  }
  {
    // A nested document with every writer operation.
    CXMLWriter w;
    w.AddDTDFileReference("doc", "doc.dtd");
    w.AddStartTag("doc", true);
    w.AddAttribute("v", TPLCSTR<wchar_t>(L"\"q\" \u00E4"));
    w.AddComment("c");
    w.AddStartTag("list", true);
    for (int i = 0; i < 3; ++i)
      w.AddTagContent("item", TPLCSTR<char>("a&b\n\tc"));
    w.AddEmptyElementTag("none");
    w.CloseAllTags();
    const std::string path = dir + "/nested.xml";
    ASSERT_TRUE(zqvtest::writeFile(path, std::string(w.GetDocument())));
    std::string out;
    EXPECT_EQ(zqvtest::run("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
  }
  zqvtest::run("rm -rf '" + dir + "'");
}

} // namespace
