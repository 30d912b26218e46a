// XML documents: what the reader keeps, the queries, location texts and the
// refusal of malformed or too deeply nested input.
#include "ModelGen/Reader/XMLParse.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using MdlTest::exitStatusOf;
using MdlTest::stderrOf;

namespace {

class XMLParseTest : public MdlTest::CMdlFixture {};

TEST_F(XMLParseTest, KeepsCommentsJoinsTextAndReplacesReferences) {
  auto root = CXMLParse::ParseText(
      "f",
      "<?xml version=\"1.0\"?><a x=\"1 &amp; 2\" w=\"&#65;\">t1<!--c-->t2<b/>  <c> 1 </c></a>");
  EXPECT_EQ(root->tag, "a");
  EXPECT_EQ(root->getAttr("x"), "1 & 2");
  EXPECT_EQ(root->getAttr("w"), "A");
  EXPECT_EQ(root->getAttr("none"), "");
  // The text on both sides of the comment is joined. The two blanks between the child elements are
  // dropped because that run holds nothing else, while the blanks around the 1 in the last child
  // are kept.
  EXPECT_EQ(root->text, "t1t2");
  // The comment counts as a child, so the elements start at index 1.
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0]->tag, "<xmlcomment>");
  EXPECT_EQ(root->children[0]->text, "c");
  EXPECT_EQ(root->children[2]->text, " 1 ");
  // The link to the parent is weak: a child does not keep its parent alive, so a caller must hold
  // the root while it needs paths or parents.
  EXPECT_EQ(root->children[2]->parent.lock(), root);

  auto indented = CXMLParse::ParseText("f", "<a>\n  <b/>\n</a>");
  EXPECT_EQ(indented->text, "");
}

TEST_F(XMLParseTest, FirstTopLevelCommentIsTheRoot) {
  auto root = CXMLParse::ParseText("f", "<!--first--><a/>");
  EXPECT_EQ(root->tag, "<xmlcomment>");
}

TEST_F(XMLParseTest, ChildQueries) {
  auto root = CXMLParse::ParseText("f", "<a><b/><c/><b/></a>");
  EXPECT_EQ(root->findChildren("b").size(), 2u);
  EXPECT_TRUE(root->hasChildren("c"));
  EXPECT_FALSE(root->hasChildren("d"));
  EXPECT_EQ(root->getOneChild("c"), root->children[1]);
  // Null stands for two cases, no such child and more than one. A caller that must tell them apart
  // has to use findChildren.
  EXPECT_EQ(root->getOneChild("b"), nullptr);
  EXPECT_EQ(root->getOneChild("d"), nullptr);
  root->nameValue = "doc.xml";
  std::string err;
  err = stderrOf([&] { EXPECT_EQ(exitStatusOf([&] { root->getOneChildAssert("b"); }), 1); });
  EXPECT_EQ(err, "doc.xml/a - Expecting exact one attribute 'b'\n");
  // Every child with this tag goes, not just the first, so of b, c, b only c remains.
  root->eraseChildren("b");
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->children[0]->tag, "c");
}

TEST_F(XMLParseTest, LocationTexts) {
  auto root =
      CXMLParse::ParseText("f", "<ModelInformation><Model><Block/></Model></ModelInformation>");
  auto block = root->children[0]->children[0];
  EXPECT_EQ(block->formatPath(), "/ModelInformation/Model/Block");
  // On the root the name value is put before the path as the document's name; on an inner node it
  // appears as a Name condition behind the tag.
  root->nameValue = "simulink/blockdiagram.xml";
  block->nameValue = "Gain1";
  EXPECT_EQ(block->formatPath(),
            "simulink/blockdiagram.xml/ModelInformation/Model/Block[@Name='Gain1']");
  // A node whose parent is gone starts from its own name value.
  auto orphan = block;
  // This releases the root and the model element above the block, since the block refers to its
  // parent only weakly. The block survives through the pointer held here.
  root.reset();
  orphan->parent.reset();
  EXPECT_EQ(orphan->formatPath(), "Gain1/Block");
}

TEST_F(XMLParseTest, Dump) {
  auto root = CXMLParse::ParseText("f", "<P Name=\"a\" Z=\"1\">text<b/></P>");
  std::ostringstream out;
  root->dump(out, 1);
  // Only the opening tag, the text and the children are indented by level; the closing tag starts
  // at the margin. Attributes keep their order, and an element without content closes itself.
  EXPECT_EQ(out.str(), "  <P Name=\"a\" Z=\"1\">\n   => text\n    <b/>\n</P>");
}

TEST_F(XMLParseTest, MalformedInputIsDiagnosticNine) {
  // The number in parentheses is the line where parsing failed: the wrong end tag of the first
  // text stands on its third line. Rows that stop after "XML Parsing: " leave the rest of the
  // wording open.
  struct {
    const char *text;
    const char *start;
  } cases[] = {{"<a>\n<b>\n</a>", "doc(3): E00009 Error: XML Parsing: "},
               {"", "doc(1): E00009 Error: XML Parsing: no element in document"},
               {"<?xml version=\"1.0\"?>", "doc(1): E00009 Error: XML Parsing: "},
               {"<a", "doc(1): E00009 Error: XML Parsing: "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Errors add up in the shared object, so without this reset the second row would no longer
    // report "1 error(s)".
    MdlError::Error.Reset();
    int status = 0;
    std::string err =
        stderrOf([&] { status = exitStatusOf([&] { CXMLParse::ParseText("doc", c.text); }); });
    EXPECT_EQ(status, 9);
    EXPECT_EQ(err.rfind(c.start, 0), 0u) << err;
    EXPECT_NE(err.find("Build FAILED ... 1 error(s)"), std::string::npos);
  }
}

TEST_F(XMLParseTest, NestingLimit) {
  // The attribute value holds a greater-than sign so that a level count which takes the first such
  // sign as the end of the tag would be caught out.
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += "<a x='>'>";
    for (int i = 0; i < n; ++i)
      s += "</a>";
    return s;
  };
  // The limit itself is still accepted and one level more is refused, as checked below. The
  // message there fixes the limit at 1000.
  EXPECT_NE(CXMLParse::ParseText("doc", nested(CXMLParse::MaxNesting)), nullptr);
  // Empty elements, comments and CDATA do not count as levels.
  EXPECT_NE(CXMLParse::ParseText("doc", "<r>" + std::string(5000, ' ') + "<e/><!-- <a><a> -->" +
                                            "<![CDATA[<a><a>]]></r>"),
            nullptr);
  std::string err;
  err = stderrOf([&] {
    EXPECT_EQ(exitStatusOf([&] { CXMLParse::ParseText("doc", nested(CXMLParse::MaxNesting + 1)); }),
              9);
  });
  EXPECT_EQ(
      err.rfind("doc(1): E00009 Error: XML Parsing: element nesting deeper than 1000 levels\n", 0),
      0u);
  MdlError::Error.Reset();
  // A depth a hundred times the limit has to end in the same orderly diagnostic and status 9, not
  // in a crash.
  err = stderrOf(
      [&] { EXPECT_EQ(exitStatusOf([&] { CXMLParse::ParseText("doc", nested(100000)); }), 9); });
  EXPECT_NE(err.find("E00009"), std::string::npos);
}

} // namespace
