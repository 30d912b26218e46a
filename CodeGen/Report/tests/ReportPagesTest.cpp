#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <deque>
#include <iterator>
#include <regex>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/HTMLWriter.h"
#include "CodeGen/Report/Report.h"
#include "qblib2/Misc/DumpJSON.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {
std::string document(const CHTMLWriter &w) {
  const TQBString<char> d = w.GetDocument();
  return std::string(d.data(), d.size());
}

// The document after the XML declaration line.
std::string body(const CHTMLWriter &w) {
  const std::string d = document(w);
  return d.substr(d.find('\n') + 1);
}

std::string json(const CQBAnyVar &v) {
  const TQBString<char> t = DumpJSONA(v, false);
  return std::string(t.data(), t.size());
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/zqv-report-XXXXXX";
    const char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    m_Path = d ? d : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  const fs::path &path() const { return m_Path; }

private:
  fs::path m_Path;
};

void writeText(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
} // namespace

// Tabs widen by the characters already written (v mod 4, or 4 at a
// multiple of 4), other control and non-ASCII bytes are one blank each,
// and every line gets its number and two trailing blanks.
TEST(ReportPages, CodeBlockTabsAndBytes) {
  struct {
    const char *Line;
    const char *Shown;
  } cases[] = {
      {"\tA", "    A  "},         // v = 0: four blanks
      {"a\tB", "a B  "},          // v = 1: one blank
      {"ab\tC", "ab  C  "},       // v = 2: two blanks
      {"abc\tD", "abc   D  "},    // v = 3: three blanks
      {"abcd\tE", "abcd    E  "}, // v = 4: four again
      {"\t\tF", "    "
                "    F  "},     // blanks of the first tab count
      {"x\xc3\xa9y", "x  y  "}, // one blank per byte
      {"a\x01z", "a z  "},
      {"", "  "},
      {"<&>", "&lt;&amp;&gt;  "},
  };
  for (auto &c : cases) {
    CReportContent content;
    content.setText(c.Line);
    SFileContentAnnotate a;
    CHTMLWriter w(nullptr, true);
    CReport::OutfileFileContent(w, content, a, {0});
    EXPECT_EQ(body(w), std::string("\n<div class=\"codeblk\"><span class=\"linenumber\">1</span>") +
                           c.Shown + "\n</div>")
        << c.Line;
  }
}

// Spans open and close at their positions, stay open across printed line
// ends, and a pseudo line is wrapped and numbered "-".
TEST(ReportPages, CodeBlockSpans) {
  CReportContent content;
  content.setText("ab cd\nef");
  content.setLine(0, 1, "zz");
  SFileContentAnnotate a;
  a.addStart(SLineCol(1, 0, 1), {"k1"});
  a.addStart(SLineCol(9, 0, 1), {"nev", "er"}); // a line not printed
  a.addStart(SLineCol(1, 0, 1), {"k2"});        // opens after k1, added out of order
  a.addEnd(SLineCol(2, 0, 2));                  // k1 ends on the next line
  a.addEnd(SLineCol(1, 0, 3));
  a.addStart(SLineCol(1, 1, 1), {"p"});
  a.addEnd(SLineCol(1, 1, 3));
  CHTMLWriter w(nullptr, true);
  CReport::OutfileFileContent(w, content, a, {0, 1});
  EXPECT_EQ(body(w), "\n<div class=\"codeblk\">"
                     "<span class=\"linenumber\">1</span><span class=\"k1\"><span class=\"k2\">ab"
                     "</span> cd  \n"
                     "<span class=\"specialcode\"><span class=\"linenumber\">-</span>"
                     "<span class=\"p\">zz</span>  \n</span>"
                     "<span class=\"linenumber\">2</span>e</span>f  \n</div>");
  EXPECT_EQ(a.pendingStarts(), 1u);
  EXPECT_EQ(a.pendingEnds(), 0u);

  // Printed again, a line has no spans left.
  CHTMLWriter again(nullptr, true);
  CReport::OutfileFileContent(again, content, a, {0});
  EXPECT_EQ(body(again), "\n<div class=\"codeblk\"><span class=\"linenumber\">1</span>ab cd  \n"
                         "<span class=\"specialcode\"><span class=\"linenumber\">-</span>zz  \n"
                         "</span></div>");

  // An index without a line is an error of the caller.
  CHTMLWriter w2(nullptr, true);
  EXPECT_THROW(CReport::OutfileFileContent(w2, content, a, {5}), std::out_of_range);
}

// Whatever the spans say, the block stays balanced: ends without a start
// are dropped, spans still open when the block ends are closed in it.
TEST(ReportPages, CodeBlockStaysBalanced) {
  CReportContent content;
  content.setText("abc");
  SFileContentAnnotate a;
  for (int k = 0; k < 3; ++k)
    a.addEnd(SLineCol(1, 0, 2));
  a.addStart(SLineCol(1, 0, 3), {"open"});
  CHTMLWriter w(nullptr, true);
  CReport::OutfileFileContent(w, content, a, {0});
  EXPECT_EQ(body(w), "\n<div class=\"codeblk\"><span class=\"linenumber\">1</span>ab"
                     "<span class=\"open\">c  \n</span></div>");
}

// A class made of a prefix and a piece of a shared text reads as one;
// the bytes of an attribute are escaped wherever they lie in either.
TEST(ReportPages, CodeBlockClassesInPieces) {
  CReportContent content;
  content.setText("abc");
  const std::string shared = "xx.selector_1 tail\"<q>&";
  SFileContentAnnotate a;
  a.Shared = &shared;
  a.Prefixes = {"code_kind ", "long prefix & more "};
  a.addStart(SLineCol(1, 0, 1), 1, 3, 10);
  a.addStart(SLineCol(1, 0, 2), 0, 14, 9);
  a.addStart(SLineCol(1, 0, 3), 2, 3, 10);
  CHTMLWriter w(nullptr, true);
  CReport::OutfileFileContent(w, content, a, {0});
  EXPECT_EQ(body(w), "\n<div class=\"codeblk\"><span class=\"linenumber\">1</span>"
                     "<span class=\"code_kind selector_1\">a"
                     "<span class=\"tail&#x22;&lt;q&gt;&amp;\">b"
                     "<span class=\"long prefix &amp; more selector_1\">c  \n"
                     "</span></span></span></div>");

  // Spans may share one piece of the block's own classes behind their
  // prefixes; an empty piece leaves the prefix alone, and a prefix that
  // needs escapes gets them although the piece is vouched plain.
  SFileContentAnnotate own;
  own.Prefixes = {"code a ", "code b", "x<y "};
  own.Classes = "skip";
  own.addStart(SLineCol(1, 0, 3), {"whole"});
  own.Classes += "pos_1";
  own.addStartInClasses(SLineCol(1, 0, 1), 1, 9, 5, true);
  own.addStartInClasses(SLineCol(1, 0, 2), 2, 0, 0, true);
  own.addStartInClasses(SLineCol(1, 0, 2), 3, 9, 5, true);
  own.addEnd(SLineCol(1, 0, 2));
  CHTMLWriter w2(nullptr, true);
  CReport::OutfileFileContent(w2, content, own, {0});
  EXPECT_EQ(body(w2), "\n<div class=\"codeblk\"><span class=\"linenumber\">1</span>"
                      "<span class=\"code a pos_1\">a</span>"
                      "<span class=\"code b\"><span class=\"x&lt;y pos_1\">b"
                      "<span class=\"whole\">c  \n</span></span></span></div>");
}

// The variables scan their texts sixteen and eight bytes at a time: every
// byte, at every place of a block and after it, quotes as the JSON writer
// quotes it; in a script, '<' and the bytes above 127 change wherever they
// lie, also where the quoting and that change are made in one scan.
TEST(ReportPages, ScriptVariablesQuoteAsTheWriter) {
  for (int c = 0; c < 256; ++c)
    for (size_t size : {21, 41})
      for (size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 20, 31, 32, 33, 39, 40}) {
        if (at >= size)
          continue;
        std::string text(size, 'a');
        text[at] = char(c);
        text[(at + 11) % size] = char(255 - c);
        std::string ours, ref;
        CScriptVariable::appendQuoted(ours, text);
        AppendJSONString(ref, text);
        ASSERT_EQ(ours, ref) << c << " at " << at;

        auto scriptOf = [](const std::string &json) {
          std::string r;
          for (unsigned char b : json) {
            if (b == '<')
              r += "\\u003C";
            else if (b >= 0x80)
              r += {char(0xC0 | (b >> 6)), char(0x80 | (b & 0x3F))};
            else
              r += char(b);
          }
          return r;
        };
        CScriptVariable v;
        v.setText("k", text);
        std::string script;
        v.appendScript(script, "V");
        ASSERT_EQ(script, scriptOf("V = {\n\t\"k\":\t" + ref + "\n};\n")) << c << " at " << at;
        std::string scriptQuoted;
        CScriptVariable::appendScriptQuoted(scriptQuoted, text);
        ASSERT_EQ(scriptQuoted, scriptOf(ref)) << c << " at " << at;
      }
}

// A page handed out in pieces is the page held whole: the pieces come at
// the points the page writer spills at, and only once they are large.
TEST(ReportPages, SpilledPageIsTheWholePage) {
  auto page = [](CHTMLWriter &w) {
    w.Open("body");
    for (int k = 0; k < 3000; ++k) {
      w.Text("p", std::string(100, char('a' + k % 26)));
      w.ScriptVariable(k % 2 ? "A" : "B").setText(std::to_string(k), std::string(80, '<'));
      // Vectors larger than a piece, of items laid out at their size and of
      // items a script changes.
      w.ScriptVariable("C").addItem("v", std::string(200, char('a' + k % 26)));
      w.ScriptVariable("C").addItem(k % 3 ? "w" : "x", std::string(90, '<'));
      if (k % 500 == 0)
        w.spill();
    }
    w.AddScriptVariables();
    w.Close("body");
  };
  CHTMLWriter whole(nullptr, true);
  page(whole);
  CHTMLWriter pieces(nullptr, true);
  std::string spilled;
  int count = 0;
  size_t largest = 0;
  pieces.setSpill([&](std::string_view piece) {
    spilled += piece;
    ++count;
    largest = std::max(largest, piece.size());
  });
  page(pieces);
  EXPECT_GE(count, 4);
  EXPECT_EQ(spilled + std::string(pieces.document()), std::string(whole.document()));
  // A vector of 600 KB goes out in pieces too: none reaches twice the
  // writer's piece size of 256 KB.
  EXPECT_LT(largest, size_t(1) << 19);
}

TEST(ReportPages, ScriptVariablesEscapeTheEndOfAScript) {
  CScriptVariable v;
  v.setText("a</script>b", "x</script><!--");
  std::string line;
  v.appendScript(line, "Pos");
  EXPECT_EQ(line.find('<'), std::string::npos);
  EXPECT_NE(line.find("a\\u003C/script>b"), std::string::npos);
  EXPECT_EQ(line.substr(0, 6), "Pos = ");
  EXPECT_EQ(line.substr(line.size() - 2), ";\n");
}

// The variables' text is what the JSON writer gives for the same tree:
// insertion order, a key set again keeping its place, the empty key, the
// escapes, short and long vectors, records, bytes above 127.
TEST(ReportPages, ScriptVariablesWriteAsTheJSONWriter) {
  CScriptVariable v;
  CQBAnyVar ref;
  ref.setHash();
  auto str = [](const std::string &t) {
    CQBAnyVar r;
    r.setString(TPLCSTR<char>(t.data(), (int)t.size()));
    return r;
  };
  auto text = [&](const std::string &k, const std::string &t) {
    v.setText(k, t);
    ref(TPLCSTR<char>(k.data(), (int)k.size())).setString(TPLCSTR<char>(t.data(), (int)t.size()));
  };
  EXPECT_EQ(json(CQBAnyVar()), "null");
  EXPECT_EQ(v.json(), "null");
  text("b", "x\"y\\z\n\r\t\x01\x1f\xe9<");
  text("a", "one");
  text("b", "two"); // keeps the first place
  text("", "empty key");
  // Keys laid out with their separators in one piece, and one too long for that.
  text(std::string(200, 'k'), "longest short key");
  text(std::string(201, 'k'), "long key");
  ref("short").setArrayCount(0);
  v.ensureVector("short");
  for (const char *s : {"s1", "s2"}) {
    v.addItem("short", s);
    ref("short").addToArray(str(s));
  }
  v.ensureVector("none");
  ref("none").setArrayCount(0);
  for (int i = 0; i < 11; ++i) {
    const std::string s = ".c" + std::to_string(i);
    v.addItem("long", s);
    ref("long").addToArray(str(s));
  }
  v.setRecord("rec", {CScriptVariable::SField("Id", -7), CScriptVariable::SField("Val", "v\n")});
  CQBAnyVar &r = ref("rec");
  r.setHash();
  r("Id").setInt32(-7);
  r("Val").setString(TPLCSTR<char>("v\n"));
  // A record's text made apart (as the scc records are) and referred to;
  // the widest number, an empty text, escapes between plain runs, at
  // both ends and more of them than a field's text keeps track of.
  const char *many = "\n1\n2\n3\n4\n5\n6\n7\n8\t9\"\\";
  const char *eight = "\"a\n\n\x1f\x7f\\\\\"";
  std::string made;
  CScriptVariable::appendRecord(
      made, {CScriptVariable::SField("Id", INT32_MIN), CScriptVariable::SField("E", ""),
             CScriptVariable::SField("Q", "a\"b\\c\x01d"), CScriptVariable::SField("Many", many),
             CScriptVariable::SField("Eight", eight)});
  v.setRecordText("made", made);
  CQBAnyVar &m = ref("made");
  m.setHash();
  m("Id").setInt32(INT32_MIN);
  m("E").setString(TPLCSTR<char>(""));
  m("Q").setString(TPLCSTR<char>("a\"b\\c\x01d"));
  m("Many").setString(TPLCSTR<char>(many));
  m("Eight").setString(TPLCSTR<char>(eight));
  EXPECT_EQ(v.json(), json(ref));
  EXPECT_EQ(v.size(), 10u);
  EXPECT_EQ(v.itemCount("long"), 11u);
  EXPECT_EQ(v.itemCount("a"), 0u);
  EXPECT_TRUE(v.has(""));
  EXPECT_FALSE(v.has("c"));

  CScriptVariable empty;
  empty.makeObject();
  EXPECT_EQ(empty.json(), "{\n\n}");

  // In a script "<" is escaped and the bytes above 127 are UTF-8.
  CScriptVariable s;
  s.setText("<k", "\xe9");
  std::string line;
  s.appendScript(line, "V");
  EXPECT_EQ(line, "V = {\n\t\"\\u003Ck\":\t\"\xc3\xa9\"\n};\n");
}

// Room made ahead (the slot table rehashed at once, members and items
// moved) changes neither the text nor what is found.
TEST(ReportPages, ScriptVariablesWithRoomMadeAhead) {
  CScriptVariable plain, roomy;
  const int32_t plainItems = plain.vectorOf("items"), roomyItems = roomy.vectorOf("items");
  for (int round = 0; round < 3; ++round) {
    roomy.reserve(round == 1 ? 5000 : 40, 64);
    roomy.reserveItems(roomyItems, round == 2 ? 1 : 100000);
    for (int i = 0; i < 700; ++i) {
      const std::string key = "k" + std::to_string(round) + "_" + std::to_string(i % 350);
      for (CScriptVariable *v : {&plain, &roomy}) {
        v->setText(key, key + "\n");
        v->addItem(v == &plain ? plainItems : roomyItems, key);
      }
    }
  }
  EXPECT_EQ(roomy.json(), plain.json());
  EXPECT_EQ(roomy.size(), 3u * 350 + 1);
  EXPECT_TRUE(roomy.has("k1_349"));
  EXPECT_FALSE(roomy.has("k3_0"));
  EXPECT_EQ(roomy.itemCount("items"), 3u * 700);
}

// Keys and items left in a shared text write as copied ones: plain
// selectors (vouched for, and one not), texts to escape (which are copied),
// '<' in a script, short and long vectors, records shared between members.
TEST(ReportPages, ScriptVariablesReferToASharedText) {
  std::string shared;
  std::vector<CScriptVariable::SShared> pieces;
  for (std::string t : {".a1", ".b_2", "q\"x", "<s", "\xe9", ".c3", ".d4"}) {
    pieces.push_back({&shared, shared.size(), t.size(), t[0] == '.' && t != ".d4"});
    shared += t;
  }
  CScriptVariable copied, referring;
  const int32_t few[2] = {copied.vectorOf("few"), referring.vectorOf("few")};
  const int32_t many[2] = {copied.vectorOf("many"), referring.vectorOf("many")};
  for (int k = 0; k < 12; ++k) {
    const CScriptVariable::SShared &p = pieces[size_t(k) % pieces.size()];
    copied.addItem(many[0], p.view());
    referring.addItem(many[1], p);
    if (k < 3) {
      copied.addItem(few[0], p.view());
      referring.addItem(few[1], p);
    }
  }
  const std::string record = "{\n\t\t\"Id\":\t1\n\t}";
  const size_t first[2] = {copied.setRecordText(pieces[0].view(), record),
                           referring.setRecordText(pieces[0], record)};
  copied.shareValue(pieces[1].view(), first[0]);
  referring.shareValue(pieces[1], first[1]);
  copied.setText(pieces[3].view(), "t");
  referring.setText(pieces[3].view(), "t");
  shared += std::string(4096, 'z'); // the text moves as it grows
  EXPECT_EQ(referring.json(), copied.json());
  std::string a, b;
  copied.appendScript(a, "V");
  referring.appendScript(b, "V");
  EXPECT_EQ(b, a);
  EXPECT_EQ(referring.itemCount("many"), 12u);
  EXPECT_TRUE(referring.has(".b_2"));
  EXPECT_EQ(referring.textSize(), copied.textSize());
}

// A text made for new keys only: a key there keeps its text and place, and
// its maker is not called.
TEST(ReportPages, ScriptVariableNewTexts) {
  CScriptVariable made, set;
  int calls = 0;
  for (const char *key : {"b", "a", "b", "", ""}) {
    const bool fresh = !made.has(key);
    EXPECT_EQ(made.setNewText(key,
                              [&](std::string &t) {
                                ++calls;
                                t += key;
                                t += "<\n";
                              }),
              fresh)
        << key;
    if (fresh)
      set.setText(key, std::string(key) + "<\n");
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(made.json(), set.json());

  // Plain keys and texts go in as they are; a key set again takes the
  // text in its place, an empty key is written as "<empty>".
  CScriptVariable plain, text;
  for (auto [key, value] : {std::pair<const char *, const char *>{"k_1", "v_1"},
                            {"", "e"},
                            {"k_2", ""},
                            {"k_1", "w_1"}}) {
    plain.setPlainText(key, value);
    text.setText(key, value, /*plainKey=*/true);
  }
  EXPECT_EQ(plain.json(), text.json());
  std::string script, expected;
  plain.appendScript(script, "P");
  text.appendScript(expected, "P");
  EXPECT_EQ(script, expected);
  EXPECT_NE(script.find("\"k_1\":\t\"w_1\""), std::string::npos) << script;
}

// A value kept in its script form (as the scc records are) writes as its
// JSON text does, in a script as it is and as JSON read back: '<', bytes
// above 127, a text that reads like the escape of '<' and the same after
// an escaped backslash, shared between members.
TEST(ReportPages, ScriptFormValuesWriteAsTheirJSON) {
  const std::string texts[] = {
      "VariableRef<Use,x>", "\xe9<\xff\x80", "\\u003C", "a\\\\u003Cb\"<", "", "\\u003c\n<<"};
  std::string shared;
  std::vector<CScriptVariable::SShared> keys;
  std::vector<std::string> json, script;
  for (size_t k = 0; k < std::size(texts); ++k) {
    const std::string key = ".k" + std::to_string(k);
    keys.push_back({&shared, shared.size(), key.size(), true});
    shared += key;
    json.emplace_back();
    CScriptVariable::appendRecord(json.back(), {CScriptVariable::SField("Class", texts[k])});
    std::string quoted, form;
    CScriptVariable::appendScriptQuoted(quoted, texts[k]);
    CScriptVariable::appendScriptForm(form, json.back());
    EXPECT_EQ(form, "{\n\t\t\"Class\":\t" + quoted + "\n\t}") << k;
    script.push_back(form);
  }
  CScriptVariable asJSON, asScript;
  for (size_t k = 0; k < keys.size(); ++k) {
    asJSON.setRecordText(keys[k], json[k]);
    asScript.setScriptText(keys[k], script[k]);
  }
  asJSON.shareValue(".s", 1);
  asScript.shareValue(".s", 1);
  EXPECT_EQ(asScript.json(), asJSON.json());
  std::string a, b;
  asJSON.appendScript(a, "V");
  asScript.appendScript(b, "V");
  EXPECT_EQ(b, a);
  // Kept in pieces, the same text: the script values referred to where
  // they lie, every other value copied.
  for (const CScriptVariable *v : {&asJSON, &asScript}) {
    CScriptVariable::SPieces pieces;
    v->appendScriptPieces(pieces, "V");
    std::string joined;
    pieces.forEach([&](std::string_view piece) { joined += piece; });
    EXPECT_EQ(joined, a);
    EXPECT_EQ(pieces.Refs.size(), v == &asScript ? keys.size() + 1 : 0u);
    for (const auto &r : pieces.Refs)
      EXPECT_TRUE(std::any_of(script.begin(), script.end(),
                              [&](const std::string &t) { return t.data() == r.Text; }));
  }
}

TEST(ReportPages, HeaderAndAnchorLinks) {
  CHTMLWriter w(nullptr, true);
  w.AddHeaderLink("h3", "f & g", "p.html#funcm_f");
  w.AddAnchorLink("funcc_f", "t<1>.c");
  EXPECT_EQ(body(w), "\n<h3>&#8658; <a href=\"p.html#funcm_f\">f &amp; g</a>\n</h3>"
                     "<a href=\"#funcc_f\">t&lt;1&gt;.c</a>");
}

// A table is laid out as the writer lays out its elements, at the depth
// it is written at: cells escaped as content, an empty cell an
// empty-element tag, the rows in function and name order, and a body
// without rows.
TEST(ReportPages, VariableTableAsTheWritersElements) {
  CReport report(nullptr);
  CReport::variables_t vars;
  auto var = [&](int id, const char *name) {
    auto v = std::make_shared<CReport::SVariable>();
    v->Func = "f";
    v->Name = name;
    v->MatrixType = "double";
    v->Format = "1 x 1";
    vars[id] = v;
    return v;
  };
  auto a = var(1, "b<c"), b = var(2, "a");
  a->ValRange = "[-inf,inf]\t& \xe9\n";
  a->Fixed = true;
  a->Uses = 12;
  a->Memory = UINT64_MAX;
  b->Reference = {a, a};
  var(3, "other")->Func = "g";

  CHTMLWriter made(nullptr, true), laid(nullptr, true);
  for (CHTMLWriter *w : {&made, &laid}) {
    w->Open("body");
    w->Open("div");
  }
  report.OutputVariableTable(made, vars, "f", std::nullopt);
  laid.Open("table");
  laid.Attribute("class", "t1");
  laid.Open("thead");
  laid.Open("tr");
  laid.Texts("td", {"Func", "Name", "Matrix Data Type", "C Data Type", "Format", "Fixed", "# Uses",
                    "# Defs", "Memory", "ValRange", "Reference"});
  laid.Close("tr");
  laid.Close("thead");
  laid.Open("tbody");
  for (std::initializer_list<std::string_view> row :
       {std::initializer_list<std::string_view>{"f", "a", "double", "", "1 x 1", "no", "0", "0",
                                                "0", "", "b<c, b<c"},
        std::initializer_list<std::string_view>{"f", "b<c", "double", "", "1 x 1", "yes", "12", "0",
                                                "18446744073709551615", "[-inf,inf]\t& \xe9\n",
                                                ""}}) {
    laid.Open("tr");
    laid.Texts("td", row);
    laid.Close("tr");
  }
  laid.Close("tbody");
  laid.Close("table");
  for (CHTMLWriter *w : {&made, &laid}) {
    w->Close("div");
    w->Close("body");
  }
  EXPECT_EQ(document(made), document(laid));
  EXPECT_NE(document(made).find("<td>b&lt;c, b&lt;c</td>"), std::string::npos);

  // A table without rows: its body's end tag follows its start tag.
  CHTMLWriter none(nullptr, true), noneLaid(nullptr, true);
  none.Open("body");
  noneLaid.Open("body");
  report.OutputInstFuncTable(none);
  noneLaid.Text("h2", "C Functions");
  noneLaid.Open("table");
  noneLaid.Attribute("class", "t1");
  noneLaid.Open("thead");
  noneLaid.Open("tr");
  noneLaid.Texts("td", {"Name", "Matrix Func", "Output File", "Instantiated", "Call Stack"});
  noneLaid.Close("tr");
  noneLaid.Close("thead");
  noneLaid.Open("tbody");
  noneLaid.Close("tbody");
  noneLaid.Close("table");
  for (CHTMLWriter *w : {&none, &noneLaid})
    w->Close("body");
  EXPECT_EQ(document(none), document(noneLaid));
  EXPECT_NE(document(none).find("<tbody></tbody>"), std::string::npos) << document(none);
}

// A leaf's tooltip is the text of its position quoted whole, once per
// extent: a file name with bytes to escape, a mapped region's file and
// name after the position, lines only, and no lines at all.
TEST(ReportPages, PositionTooltipsAreTheirTextsQuoted) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("d\\t\"q\x01.m");
  r.AddInFile(*file, "t.m", "x\ny = 1;\nz\nw\nv\n");
  r.AddCustomMapping(CPos(file, SLineCol(1, 1), SLineCol(3, 1)), "model\\a.slx", "Gain\t1");
  struct {
    CPos Pos;
    std::string Text;
  } cases[] = {
      {CPos(file, SLineCol(4, 1), SLineCol(4, 2)), *file + "(4:1-2)\n"},
      {CPos(file, SLineCol(2, 1), SLineCol(2, 4)), *file + "(2:1-4)\nmodel\\a.slx Gain\t1\n"},
      {CPos(file, SLineCol(4, 1), SLineCol(5, 1)), *file + "(4-5)\n"},
      {CPos(file, SLineCol(5, 0), SLineCol(5, 0)), *file + "(5)\n"},
      {CPos(file, SLineCol(0, 0), SLineCol(0, 0)), *file + "\n"},
  };
  auto root = makeToken(CPos());
  for (const auto &c : cases)
    for (const char *leaf : {"a", "b"}) {
      auto t = makeToken(leaf, Identifier);
      t->SrcPos = c.Pos;
      root << t;
    }
  // A leaf of the first extent again, after the others.
  auto again = makeToken("c", Identifier);
  again->SrcPos = cases[0].Pos;
  root << again;
  std::string written;
  root->outputUpdatePos(written);

  CHTMLWriter w(nullptr, true);
  SFileContentAnnotate a;
  std::map<uint64_t, std::string> funcStart;
  r.AnnotateOutToken(w, a, funcStart, root);
  std::string expected = "{\n";
  for (const auto &c : cases) {
    CHTMLWriter other(nullptr, true);
    expected += (&c == cases ? "\t\"" : ",\n\t\"") + r.formatOutPosClass(other, c.Pos) + "\":\t";
    CScriptVariable::appendQuoted(expected, c.Text);
  }
  expected += "\n}";
  EXPECT_EQ(w.getScriptVariables().at("Pos").json(), expected);
}

TEST(ReportPages, TokenClasses) {
  EXPECT_EQ(formatClassToken(TokenType_Operator), "code_operator");
  EXPECT_EQ(formatClassToken(TokenType_OperatorOther), "code_operator");
  EXPECT_EQ(formatClassToken(TokenType_UnknownC), "code_unknownc");
  EXPECT_EQ(formatClassToken(TokenType_Preprocessor), "code_preprocessor");
}

// A script is read once; an empty one counts as not read and is read again.
TEST(ReportPages, ScriptCacheReadsEmptyTextAgain) {
  TempDir dir;
  const fs::path report = dir.path() / "CodeGenData" / "Report";
  writeText(report / "cache-empty.js", "");
  writeText(report / "cache-full.js", "one();");
  SOptions o;
  CCompileContext ctx(o, dir.path());
  {
    CHTMLWriter w(&ctx, false);
    w.AddScriptFile("cache-empty.js");
    w.AddScriptFile("cache-full.js");
  }
  writeText(report / "cache-empty.js", "now();");
  writeText(report / "cache-full.js", "two();");
  CHTMLWriter w(&ctx, false);
  w.AddScriptFile("cache-empty.js");
  w.AddScriptFile("cache-full.js");
  const std::string d = body(w);
  EXPECT_NE(d.find("<script>now();</script>"), std::string::npos) << d;
  EXPECT_NE(d.find("<script>one();</script>"), std::string::npos) << d;
  EXPECT_EQ(CHTMLWriter::ReadFileCache["cache-full.js"], "one();");
}

TEST(ReportPages, LinkedAssetsByAbsolutePath) {
  SOptions o;
  CCompileContext ctx(o, "/inst");
  CHTMLWriter w(&ctx, true);
  w.AddCSSFile("style.css");
  w.AddScriptFile("report.js");
  EXPECT_EQ(body(w), "\n<link rel=\"stylesheet\" href=\"/inst/CodeGenData/Report/style.css\">"
                     "</link>\n<script src=\"/inst/CodeGenData/Report/report.js\"></script>");
}

namespace {
// Two instances of one function of f.m, on one page.
struct STwoInstances {
  SOptions Options;
  CCompileContext Context{Options, "/inst"};
  CReport Report{&Context};
  std::shared_ptr<std::string> File = std::make_shared<std::string>("f.m");
  std::shared_ptr<CFunction> Tmpl, A, B;

  STwoInstances() {
    std::deque<SMatrixParserToken> tokens;
    for (int c : {1, 3, 5, 7})
      tokens.push_back({TokenType_Identifier, SLineCol(1, c), SLineCol(1, c + 1)});
    Report.AddInFile("f.m", "f.m", "a b c d\n", tokens);
    Tmpl = make_node<CFunction>(CPos(File, SLineCol(1, 1), SLineCol(1, 8)));
    Tmpl->Name = "f";
    Tmpl->DeclPos = {CPos(File, SLineCol(1, 1), SLineCol(1, 8))};
    Report.AddAvailFunc(Tmpl);
    A = clone(Tmpl);
    A->Template = Tmpl;
    Report.AddInstFunc(A, CPos(), nullptr);
    B = clone(Tmpl);
    B->Template = Tmpl;
    B->Name = "f_2";
    Report.AddInstFunc(B, CPos(File, SLineCol(1, 1), SLineCol(1, 2)), A);
  }

  std::string page(CHTMLWriter &w) {
    CReport::SXMLOutput out;
    out.MainPage = out.CurrentPage = "t.html";
    out.PageOfInstance[Report.GetInstFunc(A->Id).get()] = "t.html";
    out.PageOfInstance[Report.GetInstFunc(B->Id).get()] = "t.html";
    Report.OutputXML_InstFunc(out, w);
    return body(w);
  }
};
} // namespace

// Every section of a page adds its phi dependencies and side effects: the
// page's scripts find those of both instances.
TEST(ReportPages, SectionsOfOnePageKeepEveryInstancesData) {
  STwoInstances t;
  auto def = make_node<CFunction>(CPos(t.File, SLineCol(1, 1), SLineCol(1, 2)));
  auto use = make_node<CFunction>(CPos(t.File, SLineCol(1, 5), SLineCol(1, 6)));
  t.Report.AddPhiDependency(def.get(), use.get());
  t.Report.UpdateSideEffects(use.get(), ESideEffects(2));
  CHTMLWriter w(nullptr, true);
  t.page(w);
  const std::string a = std::to_string(t.A->Id), b = std::to_string(t.B->Id);
  EXPECT_EQ(w.getScriptVariables().at("PHIDep").json(), json([&] {
              CQBAnyVar v;
              v.setHash();
              v(TPLCSTR<char>(("codepos_if" + b + "_l1c5").c_str()))
                  .setString(TPLCSTR<char>(("codepos_if" + b + "_l1c1").c_str()));
              v(TPLCSTR<char>(("codepos_if" + a + "_l1c5").c_str()))
                  .setString(TPLCSTR<char>(("codepos_if" + a + "_l1c1").c_str()));
              return v;
            }()));
  const CScriptVariable &side = w.getScriptVariables().at("SideEffects");
  EXPECT_EQ(side.itemCount("Yes"), 2u);
  EXPECT_EQ(side.itemCount("No"), 0u);
  EXPECT_EQ(side.itemCount("Unknown"), 0u);
  // The propagation variables exist with their members once a section is written.
  EXPECT_EQ(w.getScriptVariables().at("ConstVal").json(),
            "{\n\t\"Yes\":\t[ ],\n\t\"Size\":\t[ ],\n\t\"No\":\t[ ]\n}");
}

// The pages are written twice: the second write shows each instance's
// code block kept from the first unless a pseudo line came in between, and
// either page is the one a report with the final data writes first.
TEST(ReportPages, CodeBlocksKeptBetweenWrites) {
  // Node ids differ from report to report.
  auto page = [](STwoInstances &t, CHTMLWriter &w) {
    return std::regex_replace(t.page(w), std::regex("codepos_if[0-9]+_"), "codepos_if#_");
  };
  auto pseudoLine = [](STwoInstances &t) {
    t.Report.AddSpecialLine(t.A, "f.m", 1, 1, "p q",
                            {{TokenType_Identifier, SLineCol(1, 1, 1), SLineCol(1, 1, 2)},
                             {TokenType_Identifier, SLineCol(1, 1, 3), SLineCol(1, 1, 4)}});
  };
  STwoInstances fresh;
  CHTMLWriter plain(nullptr, true);
  const std::string before = page(fresh, plain);
  pseudoLine(fresh);
  CHTMLWriter freshWriter(nullptr, true);
  const std::string after = page(fresh, freshWriter);
  ASSERT_NE(before, after);
  ASSERT_NE(after.find("specialcode"), std::string::npos);

  STwoInstances t;
  auto kept = [&](const std::shared_ptr<CFunction> &f) {
    return t.Report.GetInstFunc(f->Id)->ShownBlock.Set;
  };
  // The tokens' selectors are kept with the blocks: the variables that
  // name them read the same when the second instance's lie further on.
  auto use = make_node<CFunction>(CPos(t.File, SLineCol(1, 5), SLineCol(1, 8)));
  t.Report.UpdateSideEffects(use.get(), ESideEffects(2));
  CReport::SSCCInfo info;
  info.Id = 3;
  info.setRecord(t.Report.SCCTexts(), "1", "double", "Constant", "[1, 1]", "1x1", "");
  t.Report.GetInstFunc(t.A->Id)->SCCInfo[STokenPos{SLineCol(1, 5), SLineCol(1, 8)}] = info;
  auto scripts = [](const CHTMLWriter &w) {
    std::string all;
    for (const char *name : {"SideEffects", "SCCInfo", "ConstVal"})
      all += w.getScriptVariables().at(name).json() + "\n";
    return all;
  };
  CHTMLWriter first(nullptr, true);
  EXPECT_EQ(page(t, first), before);
  EXPECT_TRUE(kept(t.A));
  const std::string firstScripts = scripts(first);
  ASSERT_NE(firstScripts.find("codepos_if" + std::to_string(t.A->Id) + "_l1c7"), std::string::npos)
      << firstScripts;
  // Written again from what was kept, which is then let go.
  CHTMLWriter second(nullptr, true);
  EXPECT_EQ(page(t, second), before);
  EXPECT_EQ(scripts(second), firstScripts);
  EXPECT_FALSE(kept(t.A));
  EXPECT_FALSE(kept(t.B));
  CHTMLWriter again(nullptr, true);
  EXPECT_EQ(page(t, again), before);
  pseudoLine(t);
  EXPECT_FALSE(kept(t.A));
  EXPECT_TRUE(kept(t.B));
  CHTMLWriter third(nullptr, true);
  EXPECT_EQ(page(t, third), after);
  // A token added behind the report's back is seen as well.
  CHTMLWriter remade(nullptr, true);
  t.page(remade);
  t.Report.GetInstFunc(t.B->Id)->Tokens[SLineCol(1, 2)] = {TokenType_Identifier, SLineCol(1, 2),
                                                           SLineCol(1, 3)};
  CHTMLWriter last(nullptr, true);
  EXPECT_NE(t.page(last).find("_l1c2\""), std::string::npos);
}

// The instances of a function that show its file as it is take one block,
// each with its own id in the classes: the block reads as one made for the
// instance alone, also when the text names the instance whose block was
// made first (then the blocks are made one by one).
TEST(ReportPages, InstancesOfAFunctionShareItsBlock) {
  // The code block of A's section, with the text given to both instances.
  auto blockOfA = [](STwoInstances &t, const std::string &text, bool alone) {
    if (!text.empty()) {
      CReportContent content;
      content.setText(text);
      t.Report.GetInstFunc(t.A->Id)->Content = content;
      t.Report.GetInstFunc(t.B->Id)->Content = content;
    }
    if (alone)
      t.Report.GetInstFunc(t.A->Id)->AvailFunc.lock()->Instances.pop_back();
    CHTMLWriter w(nullptr, true);
    const std::string d = t.page(w);
    const size_t section = d.find("<h3>f</h3>");
    const size_t from = d.find("<div class=\"codeblk\">", section);
    return d.substr(from, d.find("</div>", from) - from);
  };
  for (const bool named : {false, true}) {
    STwoInstances t, u;
    const std::string a = std::to_string(t.A->Id), b = std::to_string(t.B->Id);
    const std::string text = named ? "a b c d % codepos_if" + b + "_l1c1\n" : "";
    const std::string shared = blockOfA(t, text, false);
    std::string alone = blockOfA(u, text, true);
    const std::string mine = "codepos_if" + std::to_string(u.A->Id) + "_";
    for (size_t at = alone.find(mine); at != std::string::npos; at = alone.find(mine, at + 1))
      alone.replace(at, mine.size(), "codepos_if" + a + "_");
    EXPECT_EQ(shared, alone) << named;
    EXPECT_NE(shared.find("codepos_if" + a + "_l1c7"), std::string::npos) << shared;
    EXPECT_EQ(shared.find("codepos_if" + b + "_") != std::string::npos, named) << shared;
  }
}

// A copy taken while the page spills holds what the page got in between,
// and a kept piece written again lands where it was written first.
TEST(ReportPages, CopiesAcrossSpills) {
  std::string sunk;
  CHTMLWriter w(nullptr, true);
  w.setSpill([&](std::string_view piece) { sunk += piece; });
  w.Open("body");
  std::vector<std::string> kept;
  w.RawBuffer() += "<pre>";
  w.beginCopy(&kept);
  for (int k = 0; k < 5000; ++k) {
    w.RawBuffer() += std::string(100, char('a' + k % 26));
    w.spill();
  }
  w.endCopy();
  w.RawBuffer() += "</pre>";
  std::string copied;
  for (const std::string &piece : kept)
    copied += piece;
  EXPECT_GT(kept.size(), 1u);
  EXPECT_EQ(copied.size(), 500000u);
  const std::string once = sunk + std::string(w.document());
  EXPECT_NE(once.find("<pre>" + copied + "</pre>"), std::string::npos);
  for (const std::string &piece : kept)
    w.RawPiece(piece);
  w.Close("body");
  const std::string all = sunk + std::string(w.document());
  EXPECT_EQ(all.substr(once.size(), copied.size()), copied);
}

// Descending ids; a caller link; an instance not in the program has no
// "C File: " line; variable headings only above a table.
TEST(ReportPages, SectionHeadings) {
  STwoInstances t;
  CHTMLWriter w(nullptr, true);
  const std::string d = t.page(w);
  const size_t b = d.find("<h3>f (f_2)</h3>"), a = d.find("<h3>f</h3>");
  ASSERT_NE(b, std::string::npos) << d;
  ASSERT_NE(a, std::string::npos) << d;
  EXPECT_LT(b, a);
  EXPECT_NE(d.find("<h3>f (f_2)</h3>Caller: <a href=\"#funcm_f\">f</a>\n"), std::string::npos);
  EXPECT_EQ(d.find("C File: "), std::string::npos);
  EXPECT_EQ(d.find("<h5>Matrix"), std::string::npos);
  EXPECT_NE(d.find("<h5>f.m f</h5>"), std::string::npos);
}

// Of a token extent that covers 26 tokens, the first and last ten count.
// The pages are written twice: the second write takes the propagation's
// variables from the first unless what they are made of changed between.
TEST(ReportPages, ScriptVariablesKeptBetweenWrites) {
  STwoInstances t;
  auto def = make_node<CFunction>(CPos(t.File, SLineCol(1, 1), SLineCol(1, 2)));
  auto use = make_node<CFunction>(CPos(t.File, SLineCol(1, 5), SLineCol(1, 6)));
  t.Report.AddPhiDependency(def.get(), use.get());
  auto a = t.Report.GetInstFunc(t.A->Id), b = t.Report.GetInstFunc(t.B->Id);
  const STokenPos first{SLineCol(1, 1), SLineCol(1, 4)}, last{SLineCol(1, 7), SLineCol(1, 8)};
  CReport::SSCCInfo info;
  info.Id = 7;
  info.ConstValState = 1;
  info.setRecord(t.Report.SCCTexts(), "1", "double", "Constant", "[1, 1]", "1x1", "");
  a->SCCInfo[first] = info;
  b->SCCInfo[last] = info;
  // The page's script element of the variables, and whether the write
  // took the records from the write before.
  bool kept = false;
  std::string pageOfB = "t.html";
  auto write = [&] {
    CHTMLWriter w(&t.Context, true);
    CReport::SXMLOutput out;
    out.MainPage = out.CurrentPage = "t.html";
    out.PageOfInstance[a.get()] = "t.html";
    out.PageOfInstance[b.get()] = pageOfB;
    t.Report.OutputXML(out, w);
    kept = !w.getScriptVariables().at("SCCInfo").isDefined();
    const std::string d = body(w);
    const size_t from = d.find("ConstModulo = ");
    return from == std::string::npos ? d : d.substr(from, d.find("</script>", from) - from);
  };
  const std::string made = write();
  EXPECT_FALSE(kept);
  EXPECT_NE(made.find("\".codepos_if" + std::to_string(a->Id) + "_l1c3\":\t{"), std::string::npos)
      << made;
  EXPECT_EQ(write(), made);
  EXPECT_TRUE(kept);
  // Kept for one write: the next one makes them again, and keeps them.
  EXPECT_EQ(write(), made);
  EXPECT_FALSE(kept);

  // Each change shows in the next write. One that the kept variables do
  // not read leaves them kept (the side effects are made every time, and
  // change between the writes of a run); after one that they read, they
  // are made anew, and the write after takes them as they are.
  CReport::SSCCInfo other = info;
  other.setRecord(t.Report.SCCTexts(), "2", "double", "Constant", "[2, 2]", "1x1", "");
  struct SChange {
    const char *What;
    bool Remade;
    std::function<void()> Make;
  };
  const SChange changes[] = {
      {"a side effect", false, [&] { t.Report.UpdateSideEffects(use.get(), ESideEffects(1)); }},
      {"a record's state", true, [&] { a->SCCInfo[first].ConstValState = 0; }},
      {"a record's text", true, [&] { b->SCCInfo[last] = other; }},
      {"a new record", true,
       [&] {
         a->SCCInfo[{SLineCol(1, 5), SLineCol(1, 6)}] = info;
       }},
      {"a phi dependency", true, [&] { t.Report.AddPhiDependency(use.get(), def.get()); }},
      {"a token added behind the report's back", true,
       [&] {
         a->Tokens[SLineCol(1, 2)] = {TokenType_Identifier, SLineCol(1, 2), SLineCol(1, 3)};
       }},
      {"an instance shown on a page of its own", true, [&] { pageOfB = "u.html"; }},
  };
  std::string before = write();
  for (const SChange &c : changes) {
    write();
    c.Make();
    const std::string after = write();
    EXPECT_EQ(kept, !c.Remade) << c.What;
    EXPECT_NE(after, before) << c.What;
    EXPECT_EQ(write(), after) << c.What;
    EXPECT_EQ(kept, c.Remade) << c.What;
    before = after;
  }
}

TEST(ReportPages, LongExtentsKeepTwentyTokens) {
  CReport::SInstFunc f;
  for (int c = 1; c <= 26; ++c)
    f.Tokens[SLineCol(1, c)] = {TokenType_Identifier, SLineCol(1, c), SLineCol(1, c + 1)};
  f.Tokens[SLineCol(1, 5)].kind = TokenType_Comment;
  const STokenPos all{SLineCol(1, 1), SLineCol(1, 27)};
  EXPECT_EQ(f.getTokenFromPos(all).size(), 25u); // the comment is left out
  EXPECT_TRUE(f.getTokenFromPos({SLineCol(1, 1), SLineCol(1, 1)}).empty());
  EXPECT_TRUE(f.getTokenFromPos({SLineCol(1, 30), SLineCol(1, 31)}).empty());

  STwoInstances t;
  auto inst = t.Report.GetInstFunc(t.A->Id);
  inst->FileTokens.reset();
  inst->Tokens.clear();
  for (int c = 1; c <= 26; ++c)
    inst->Tokens[SLineCol(1, c)] = {TokenType_Identifier, SLineCol(1, c), SLineCol(1, c + 1)};
  CReport::SSCCInfo info;
  info.Id = 7;
  inst->SCCInfo[all] = info;
  CHTMLWriter w(nullptr, true);
  t.page(w);
  const CScriptVariable &scc = w.getScriptVariables().at("SCCInfo");
  EXPECT_EQ(scc.size(), 20u);
  const std::string id = std::to_string(t.A->Id);
  EXPECT_TRUE(scc.has(".codepos_if" + id + "_l1c10"));
  EXPECT_FALSE(scc.has(".codepos_if" + id + "_l1c11"));
  EXPECT_TRUE(scc.has(".codepos_if" + id + "_l1c17"));
  EXPECT_EQ(w.getScriptVariables().at("ConstVal").itemCount("No"), 20u);
}

TEST(ReportPages, PositionClasses) {
  STwoInstances t;
  auto f = t.Report.GetInstFunc(t.A->Id);
  const std::string id = std::to_string(f->Id);
  EXPECT_EQ(t.Report.formatInPosClass(f, SLineCol(3, 0, 7)), "codepos_if" + id + "_l3c7");
  EXPECT_EQ(t.Report.formatInPosClass(f, SLineCol(3, -2, 7)), "codepos_if" + id + "_l3c7m2");
  EXPECT_EQ(t.Report.formatInPosClass(f, SLineCol(3, 4, 1)), "codepos_if" + id + "_l3c1p4");
  EXPECT_EQ(t.Report.formatInPosClass(f, SLineCol(0, 0, 5)), "");
  // One string per position.
  EXPECT_EQ(&t.Report.formatInPosClass(f, SLineCol(3, 0, 7)),
            &t.Report.formatInPosClass(f, SLineCol(3, 0, 7)));

  CHTMLWriter w(nullptr, true);
  EXPECT_EQ(t.Report.formatOutPosClass(w, CPos(t.File, SLineCol(1, 3), SLineCol(2, 4))),
            "codepos_of0_l1c3_l2c4");
  EXPECT_EQ(t.Report.formatOutPosClass(w, CPos()), "");
  // A file the report does not hold leaves no record behind.
  auto other = std::make_shared<std::string>("other.m");
  EXPECT_EQ(t.Report.formatOutPosClass(w, CPos(other, SLineCol(1, 1), SLineCol(1, 2))), "");
  EXPECT_FALSE(t.Report.GetInFile("other.m"));
  EXPECT_EQ(w.getScriptVariables().at("Pos").json(),
            "{\n\t\"codepos_of0_l1c3_l2c4\":\t\"f.m(1-2)\\n\"\n}");
}
