/*
 * Pins the exact text that the DOT writers produce from variant trees, from string quoting and
 * attribute lists up to whole graphs. Expected output is compared character by character, so tabs,
 * attribute order and node numbers all count. The form of DumpDOT that takes a node name and a
 * counter yields bare statements, while the form with a tree alone adds the digraph frame and
 * names the top node root. The last tests store a tree in a file and, where Graphviz is installed,
 * let dot read it.
 */
#include "qblib2/Misc/DumpDOT.h"

#include "qblib2/Types/QBAnyVar.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

std::wstring W(const TQBString<wchar_t> &s) { return s; }

TEST(DumpDOT, Quoting) {
  EXPECT_EQ(W(FormatDOTString(L"")), L"\"\"");
  EXPECT_EQ(W(FormatDOTString(L"a\"b\\c\nd\te\rf")), L"\"a\\\"b\\\\c\\nd\\te\\rf\"");
  // A tab turns into two blanks, and CR LF together give a single break. Markup characters stay as
  // they are, so the caller must pass valid HTML.
  EXPECT_EQ(W(FormatDOTHTML(L"a\tb\r\nc")), L"a  b<BR/>c");
  EXPECT_EQ(W(FormatDOTHTML(L"<b>&</b>")), L"<b>&</b>");
}

TEST(DumpDOT, AttributeList) {
  CQBAnyVar empty;
  empty.setHash();
  EXPECT_EQ(W(FormatDOTAttrList(empty)), L"[]");

  CQBAnyVar a;
  // Text enclosed in angle brackets is written bare as an HTML label. A lone "<" or an unclosed
  // "<a" does not qualify and is quoted like other text.
  a("label").setString(TPLCSTR<wchar_t>(L"<<b>x</b>>"));
  a("lt").setString(TPLCSTR<char>("<"));
  a("open").setString(TPLCSTR<char>("<a"));
  a("n").setInt32(3);
  a("text").setString(TPLCSTR<char>("say \"hi\"\n"));
  // Access alone creates the entry; without a value it is written as undef.
  a("u");
  EXPECT_EQ(W(FormatDOTAttrList(a)),
            L"[label=<<b>x</b>>,lt=\"<\",open=\"<a\",n=3,text=\"say \\\"hi\\\"\\n\",u=undef]");
}

TEST(DumpDOT, Scalars) {
  EXPECT_EQ(W(DumpDOT(CQBAnyVar())), L"digraph G {\n\troot [shape=box, style=filled, "
                                     L"fillcolor=\"#fdc086\", label=\"undef\"];\n}\n");
  CQBAnyVar i;
  i.setInt64(5);
  CQBAnyVar f;
  f.setFloat(1.5);
  int counter = 1;
  EXPECT_EQ(W(DumpDOT(i, L"n", counter)),
            L"\tn [shape=circle, style=filled, fillcolor=\"#fdc086\", label=\"5\"];\n");
  EXPECT_EQ(W(DumpDOT(f, L"n", counter)),
            L"\tn [shape=ellipse, style=filled, fillcolor=\"#fdc086\", label=\"1.500000\"];\n");
  // Scalars have no children, so no number is taken from the counter.
  EXPECT_EQ(counter, 1);
}

TEST(DumpDOT, ContainersAndNumbering) {
  // Two sibling hashes of one entry each: node1, node2, then node3, node4.
  CQBAnyVar h;
  h("a")("x").setInt32(1);
  h("b")("y").setInt32(2);
  // The undefined entry still counts in Size=3 but gets neither an edge nor a node.
  h("skip");
  const std::wstring dot = W(DumpDOT(h));
  const std::wstring expected =
      L"digraph G {\n"
      L"\troot [shape=doubleoctagon, style=filled, fillcolor=\"#7fc97f\", "
      L"label=\"Hash\\nSize=3\"];\n"
      L"\troot -> node1 [label=\"'a'\"];\n"
      L"\tnode1 [shape=doubleoctagon, style=filled, fillcolor=\"#7fc97f\", "
      L"label=\"Hash\\nSize=1\"];\n"
      L"\tnode1 -> node2 [label=\"'x'\"];\n"
      L"\tnode2 [shape=circle, style=filled, fillcolor=\"#fdc086\", label=\"1\"];\n"
      L"\troot -> node3 [label=\"'b'\"];\n"
      L"\tnode3 [shape=doubleoctagon, style=filled, fillcolor=\"#7fc97f\", "
      L"label=\"Hash\\nSize=1\"];\n"
      L"\tnode3 -> node4 [label=\"'y'\"];\n"
      L"\tnode4 [shape=circle, style=filled, fillcolor=\"#fdc086\", label=\"2\"];\n"
      L"}\n";
  EXPECT_EQ(dot, expected);

  CQBAnyVar v;
  v[0].setString(TPLCSTR<char>("s"));
  // Writing index 2 leaves element 1 undefined: the edge labels go from 0 to 2, yet the nodes are
  // numbered 1 and 2 without a gap.
  v[2].setBool(true);
  int counter = 1;
  EXPECT_EQ(W(DumpDOT(v, L"root", counter)),
            L"\troot [shape=doublecircle, style=filled, fillcolor=\"#beaed4\", "
            L"label=\"Vector\\nSize=3\"];\n"
            L"\troot -> node1 [label=\"0\"];\n"
            L"\tnode1 [shape=box, style=filled, fillcolor=\"#fdc086\", label=\"'s'\"];\n"
            L"\troot -> node2 [label=\"2\"];\n"
            L"\tnode2 [shape=box, style=filled, fillcolor=\"#fdc086\", label=\"true\"];\n");
  // The counter holds the next free number, so a caller can go on numbering from here.
  EXPECT_EQ(counter, 3);
}

TEST(DumpDOT, GraphvizAcceptsAThreeLevelTree) {
  if (!zqvtest::haveProgram("dot"))
    GTEST_SKIP() << "graphviz not installed";
  CQBAnyVar tree;
  for (int i = 0; i < 3; ++i) {
    CQBAnyVar &level1 = tree(TPLCSTR<char>(("k" + std::to_string(i)).c_str()));
    for (int j = 0; j < 3; ++j) {
      CQBAnyVar &level2 = level1[j];
      level2("text").setString(TPLCSTR<wchar_t>(L"a \"quoted\"\n\u20AC text"));
      level2("num").setFloat(j * 0.5);
      level2("flag").setBool(j % 2);
    }
  }
  const std::string dir = zqvtest::scratchDir("dot");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/tree.dot";
  ASSERT_TRUE(DumpDOTStore(tree, path.c_str()));
  const std::string bytes = zqvtest::readFile(path);
  // The 14 characters are 11 for "digraph G {", two for CR LF and one for the tab. The string
  // returned by DumpDOT has plain line feeds instead.
  EXPECT_EQ(bytes.compare(0, 14, "digraph G {\r\n\t"), 0) << "CR LF lines, no byte-order mark";
  EXPECT_NE(bytes.find("\xE2\x82\xAC"), std::string::npos) << "UTF-8";

  std::string out;
  EXPECT_EQ(zqvtest::run("dot -Tsvg '" + path + "' -o '" + dir + "/tree.svg' 2>&1", &out), 0)
      << out;
  EXPECT_NE(zqvtest::readFile(dir + "/tree.svg").find("<svg"), std::string::npos);

  // Node statements appear depth-first: node1, node2, ... in order, each
  // right after the edge that leads to it.
  const std::wstring dot = W(DumpDOT(tree));
  // Edge lines have an arrow after the first name, so only node statements match; root does not
  // fit the name pattern.
  std::wregex nodeLine(L"\\n\\t(node\\d+) \\[shape=");
  int expected = 1;
  for (std::wsregex_iterator it(dot.begin(), dot.end(), nodeLine), end; it != end; ++it, ++expected)
    EXPECT_EQ((*it)[1].str(), L"node" + std::to_wstring(expected));
  // The loop leaves expected one past the last match. The sum is 3 vectors, 9 hashes and 27
  // leaves.
  EXPECT_EQ(expected - 1, 3 + 9 + 27);
  EXPECT_NE(dot.find(L"\tnode1 -> node2 [label=\"0\"];\n\tnode2 [shape=doubleoctagon"),
            std::wstring::npos);
  zqvtest::run("rm -rf '" + dir + "'");
}

TEST(DumpDOT, StoreFailsForAMissingFolder) {
  EXPECT_FALSE(DumpDOTStore(CQBAnyVar(), "/nonexistent-folder/x.dot"));
}

} // namespace
