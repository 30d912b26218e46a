#include <gtest/gtest.h>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

#include <sstream>

using namespace MatrixAST;

namespace {
CPos span(const std::shared_ptr<std::string> &f, uint64_t l1, int c1, uint64_t l2, int c2) {
  return CPos(f, SLineCol(l1, c1), SLineCol(l2, c2));
}
} // namespace

TEST(Report, FormatInFileCutout) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t.m");
  r.AddInFile("t.m", "t.m", "    x = abc;\n\ty = 2;\nline3\nline4\nline5\n");
  struct {
    CPos pos;
    const char *ms;
    const char *me;
    std::string expect;
  } cases[] = {
      // token at columns 9..11 of a line indented by four blanks
      {span(file, 1, 9, 1, 12), nullptr, nullptr, "  x = abc;\n      ~~~\n"},
      {span(file, 1, 9, 1, 12), ">>>>", "<<<<", "  x = >>>>abc<<<<;\n"},
      {span(file, 2, 2, 2, 2), nullptr, nullptr, "  y = 2;\n  ^\n"},
      {span(file, 2, 1, 3, 3), nullptr, nullptr, "  > y = 2;\n  > line3\n"},
      {span(file, 1, 5, 5, 2), nullptr, nullptr, "  > x = abc;\n  >   ...\n  > line5\n"},
      // begins at the end of line 1: starts at line 2
      {span(file, 1, 12, 3, 2), nullptr, nullptr, "  > y = 2;\n  > line3\n"},
      {CPos::create("t.m"), nullptr, nullptr, ""},
      {span(file, 9, 1, 9, 2), nullptr, nullptr, ""},
      {span(std::make_shared<std::string>("other.m"), 1, 1, 1, 2), nullptr, nullptr, ""},
  };
  for (auto &c : cases)
    EXPECT_EQ(r.FormatInFileCutout(c.pos, "  ", c.ms, c.me), c.expect) << c.pos;
}

TEST(Report, InstanceRecordsAndDuplicates) {
  CReport r(nullptr);
  auto tmpl = make_node<CFunction>(CPos::create("f.m"));
  tmpl->Name = "f";
  r.AddAvailFunc(tmpl);
  auto inst = clone(tmpl);
  inst->Template = tmpl;
  r.AddInstFunc(inst, CPos(), nullptr);
  auto callee = clone(tmpl);
  callee->Template = tmpl;
  callee->Name = "f_2";
  CPos callPos = CPos::create("f.m");
  r.AddInstFunc(callee, callPos, inst);

  auto rec = r.GetInstFunc(callee->Id);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->CName, "f_2");
  EXPECT_EQ(rec->Caller.lock(), r.GetInstFunc(inst->Id));
  EXPECT_EQ(rec->formatCallStack(), "f => f_2");
  EXPECT_FALSE(r.GetInstFunc(-5));

  auto dup = clone(callee);
  r.DuplicateInstFunc(callee, dup);
  auto d = r.GetInstFunc(dup->Id);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Id, callee->Id); // the copy keeps the id it was copied from
  auto unknown = make_node<CFunction>(CPos());
  r.DuplicateInstFunc(unknown, dup); // no record: nothing happens
  EXPECT_EQ(r.GetInstFunc(dup->Id), d);

  r.AddError(callPos, "E00069 Error", "Cannot open file");
  ASSERT_EQ(r.getErrors().size(), 1u);
  EXPECT_EQ(r.getErrors().front().Kind, "E00069 Error");
}

TEST(Report, InputTokensAsOutputTokens) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t.m");
  const std::string text = "x  = f(1);\ny = 2;\n";
  auto tok = [](ETokenType k, uint64_t line, int b, int e) {
    SMatrixParserToken t;
    t.kind = k;
    t.begin = SLineCol(line, b);
    t.end = SLineCol(line, e);
    return t;
  };
  std::list<SMatrixParserToken> tokens = {tok(Variable, 1, 1, 2),    tok(Operator, 1, 4, 5),
                                          tok(Function, 1, 6, 7),    tok(Operator, 1, 7, 8),
                                          tok(Number, 1, 8, 9),      tok(Operator, 1, 9, 10),
                                          tok(Separator, 1, 10, 11), tok(Variable, 2, 1, 2)};
  r.AddInFile("t.m", "t.m", text, tokens);
  ASSERT_EQ(r.GetInFile("t.m")->Tokens.size(), 8u);

  auto &content = r.GetInFile("t.m")->Content;
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 6), SLineCol(1, 7)}), "f");
  // One column past the end of the line yields its line feed.
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 11), SLineCol(1, 12)}), "\n");
  EXPECT_THROW(CReport::GetContentSubstr(content, STokenPos{SLineCol(9, 1), SLineCol(9, 2)}),
               std::out_of_range);
  EXPECT_DEATH(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 1), SLineCol(2, 1)}),
               "Pos.Start.Line == Pos.End.Line");

  // The first line of the statement: source blanks between tokens are kept.
  auto g = r.GetInputTokenOut(span(file, 1, 1, 1, 11));
  ASSERT_EQ(g->Child.size(), 7u);
  EXPECT_EQ(g->Child[0]->Type, Variable);
  EXPECT_EQ(g->Child[0]->SrcPos.Begin, SLineCol(1, 1));
  std::ostringstream os;
  g->output(os);
  // The last token keeps the blank its append gave it.
  EXPECT_EQ(os.str(), "x  = f(1); ");
  EXPECT_EQ(r.GetInputToken(span(file, 1, 1, 2, 1)).size(), 8u);

  auto tree = std::make_shared<SOutToken>(CPos()) << std::make_shared<SOutToken>("int", Keyword);
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.c"), "/o/t.c", "int\n", tree);
  auto out = r.GetOutFile(CQTVPath(EQTVDirectory::out, "t.c").format());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Token, tree);
  EXPECT_EQ(out->Path, "/o/t.c");
  EXPECT_EQ(*out->Content.find(0, 0), "int");
}

TEST(Report, ReportFileNames) {
  SOptions o;
  o.In = "dir/u.m";
  CCompileContext ctx(o, "/base");
  CReport r(&ctx);
  EXPECT_EQ(r.getReportFileName(""), "u.html");
  EXPECT_EQ(r.getReportFileName("f_1"), "u-f_1.html");
  o.OutFile = "out/prog.c";
  EXPECT_EQ(r.getReportFileName(""), "prog.html");
}
