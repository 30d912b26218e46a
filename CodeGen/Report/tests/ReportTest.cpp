#include <gtest/gtest.h>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace MatrixAST;

namespace {
CPos span(const std::shared_ptr<std::string> &f, uint64_t l1, int c1, uint64_t l2, int c2) {
  return CPos(f, SLineCol(l1, c1), SLineCol(l2, c2));
}
} // namespace

// The position text is laid out by hand: it must read as the stream
// writes it, on one line or several, with or without columns, at the
// largest numbers and appended to text already there.
TEST(Report, AppendPosReadsAsTheStreamWritesIt) {
  auto f = std::make_shared<std::string>("dir/f.m");
  const CPos cases[] = {
      CPos(),
      CPos(f, SLineCol(0, 0), SLineCol(0, 0)),
      span(f, 3, 0, 3, 0),
      span(f, 3, 5, 3, 9),
      span(f, 3, -2, 3, -1),
      span(f, 3, 5, 7, 1),
      span(f, 4294967295u, 2147483647, 4294967295u, -2147483647 - 1),
      span(f, 1, 1, 4294967295u, 2),
  };
  for (const CPos &p : cases) {
    std::ostringstream os;
    os << p;
    std::string text = "x";
    AppendPos(text, p);
    EXPECT_EQ(text, "x" + os.str());
    EXPECT_EQ(FormatPos(p), os.str());
  }
}

TEST(Report, FormatInFileCutout) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t.m");
  r.AddInFile("t.m", "t.m", "    x = abc;\n\ty = 2;\nline3\nline4\nline5\nline6\nline7\n");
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
      // more than two lines apart: the lines between are one "  ..." line
      {span(file, 3, 1, 7, 3), nullptr, nullptr, "  > line3\n  >   ...\n  > line7\n"},
      {span(file, 3, 1, 5, 3), nullptr, nullptr, "  > line3\n  > line5\n"},
      {span(file, 3, 1, 7, 3), ">>", "<<", "  >>line3<<\n  >>  ...<<\n  >>line7<<\n"},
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
  std::deque<SMatrixParserToken> tokens = {tok(Variable, 1, 1, 2),    tok(Operator, 1, 4, 5),
                                           tok(Function, 1, 6, 7),    tok(Operator, 1, 7, 8),
                                           tok(Number, 1, 8, 9),      tok(Operator, 1, 9, 10),
                                           tok(Separator, 1, 10, 11), tok(Variable, 2, 1, 2)};
  r.AddInFile("t.m", "t.m", text, tokens);
  ASSERT_EQ(r.GetInFile("t.m")->Tokens.size(), 8u);

  auto &content = r.GetInFile("t.m")->Content;
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 6), SLineCol(1, 7)}), "f");
  // One column past the end of the line yields its line feed.
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 11), SLineCol(1, 12)}), "\n");
  // A longer one is cut there; one that starts past it is empty.
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 8), SLineCol(1, 40)}),
            "1);\n");
  EXPECT_EQ(CReport::GetContentSubstr(content, STokenPos{SLineCol(1, 13), SLineCol(1, 20)}), "");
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
  // Over two lines each token's text is of its own line.
  auto both = r.GetInputTokenOut(span(file, 1, 1, 2, 1));
  ASSERT_EQ(both->Child.size(), 8u);
  EXPECT_EQ(both->Child[6]->Str, ";");
  EXPECT_EQ(both->Child[7]->Str, "y");
  EXPECT_EQ(both->Child[7]->SrcPos.Begin, SLineCol(2, 1));

  auto tree = std::make_shared<SOutToken>(CPos()) << std::make_shared<SOutToken>("int", Keyword);
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.c"), "/o/t.c", "int\n", tree);
  auto out = r.GetOutFile(CQTVPath(EQTVDirectory::out, "t.c").format());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Token, tree);
  EXPECT_EQ(out->Path, "/o/t.c");
  EXPECT_EQ(*out->Content.find(0, 0), "int");
}

// The file keeps one token per start, the last recorded there, in the order
// of the starts; records out of order are sorted first, stably.
TEST(Report, InputTokensOnePerStart) {
  auto tok = [](ETokenType k, uint64_t line, int b) {
    return SMatrixParserToken{k, SLineCol(line, b), SLineCol(line, b + 1)};
  };
  using kinds = std::vector<std::pair<SLineCol, int>>;
  const struct {
    std::deque<SMatrixParserToken> In;
    kinds Kept;
  } cases[] = {
      {{}, {}},
      {{tok(Variable, 1, 1), tok(Operator, 1, 3)},
       {{SLineCol(1, 1), Variable}, {SLineCol(1, 3), Operator}}},
      // A blank's separator and the element at its start: the element stays.
      {{tok(Number, 1, 2), tok(Separator, 1, 4), tok(Number, 1, 4), tok(Separator, 1, 6),
        tok(Number, 1, 6), tok(Operator, 1, 7)},
       {{SLineCol(1, 2), Number},
        {SLineCol(1, 4), Number},
        {SLineCol(1, 6), Number},
        {SLineCol(1, 7), Operator}}},
      // Three at the first start, then a run without pairs.
      {{tok(Separator, 1, 1), tok(Keyword, 1, 1), tok(Variable, 1, 1), tok(Operator, 1, 2),
        tok(Number, 2, 1)},
       {{SLineCol(1, 1), Variable}, {SLineCol(1, 2), Operator}, {SLineCol(2, 1), Number}}},
      // Out of order: sorted, and of two at one start the later recorded stays.
      {{tok(Variable, 2, 1), tok(Separator, 1, 5), tok(Number, 1, 1), tok(Number, 1, 5)},
       {{SLineCol(1, 1), Number}, {SLineCol(1, 5), Number}, {SLineCol(2, 1), Variable}}},
  };
  for (const auto &c : cases) {
    CReport r(nullptr);
    r.AddInFile("t.m", "t.m", "a b c d e f g\nh i\n", c.In);
    kinds seen;
    for (const SMatrixParserToken &t : r.GetInFile("t.m")->Tokens)
      seen.emplace_back(t.begin, int(t.kind));
    EXPECT_EQ(seen, c.Kept) << c.In.size() << " records";
  }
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

namespace {
// A parsed function of file `file` and one instance of it.
struct SFuncs {
  std::shared_ptr<CFunction> Tmpl, Inst;
};

SFuncs makeFunc(CReport &r, const std::string &file, const std::string &name) {
  SFuncs f;
  f.Tmpl = make_node<CFunction>(CPos::create(file));
  f.Tmpl->Name = name;
  f.Tmpl->DeclPos.push_back(CPos::create(file));
  r.AddAvailFunc(f.Tmpl);
  f.Inst = clone(f.Tmpl);
  f.Inst->Template = f.Tmpl;
  return f;
}
} // namespace

TEST(Report, ReplacedRecordsReadAsMissing) {
  CReport r(nullptr);
  r.AddInFile("a.m", "a.m", "a = 1;\n");
  r.AddInFile("f.m", "f.m", "y = 2;\n");
  auto f = makeFunc(r, "f.m", "f");
  auto g = makeFunc(r, "f.m", "g");
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  r.AddInstFunc(g.Inst, CPos::create("f.m"), f.Inst);
  auto rec = r.GetInstFunc(g.Inst->Id);
  EXPECT_EQ(rec->formatCallStack(), "f => g");
  EXPECT_EQ(*rec->Content.find(0, 0), "y = 2;"); // a copy of the file's lines
  EXPECT_EQ(r.GetAvailFunc(f.Tmpl->Id)->Ranges.size(), 1u);

  // A second file of one name: a new id (the count then), old links dead.
  EXPECT_EQ(r.GetInFile("f.m")->Id, 1u);
  auto avail = r.GetAvailFunc(f.Tmpl->Id);
  EXPECT_TRUE(avail->InFile.lock());
  r.AddInFile("f.m", "f.m", "y = 3;\n");
  EXPECT_EQ(r.GetInFile("f.m")->Id, 2u);
  EXPECT_FALSE(avail->InFile.lock());

  // The caller's record replaced: the call stack shows the name alone.
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  EXPECT_EQ(rec->formatCallStack(), "g");
}

TEST(Report, DuplicateCopiesEveryField) {
  CReport r(nullptr);
  r.AddInFile("f.m", "f.m", "y = 2;\n", {SMatrixParserToken{Variable, {1, 1}, {1, 2}}});
  auto f = makeFunc(r, "f.m", "f");
  auto caller = makeFunc(r, "f.m", "main");
  r.AddInstFunc(caller.Inst, CPos(), nullptr);
  r.AddInstFunc(f.Inst, CPos::create("f.m"), caller.Inst);
  auto rec = r.GetInstFunc(f.Inst->Id);
  rec->OutFile = "t.c";
  rec->Instantiated = true;
  rec->SCCInfo[STokenPos{{1, 1}, {1, 2}}].Record = "2";
  rec->PosClass[SLineCol(1, 1)] = "p1";
  r.AddSpecialLine(f.Inst, "", 1, -1, "phi", {});

  auto dup = clone(f.Inst);
  dup->Template = f.Tmpl;
  r.DuplicateInstFunc(f.Inst, dup);
  auto d = r.GetInstFunc(dup->Id);
  ASSERT_TRUE(d);
  ASSERT_NE(d, rec);
  EXPECT_EQ(d->Id, f.Inst->Id);
  EXPECT_EQ(d->CName, rec->CName);
  EXPECT_EQ(d->Caller.lock(), r.GetInstFunc(caller.Inst->Id));
  EXPECT_EQ(d->OutFile, "t.c");
  EXPECT_TRUE(d->Instantiated);
  EXPECT_EQ(d->SCCInfo.begin()->second.Record, "2");
  EXPECT_EQ(d->PosClass.at(SLineCol(1, 1)), "p1");
  EXPECT_EQ(*d->Content.find(0, -1), "phi");
  EXPECT_EQ(d->tokenCount(), 1u);
  EXPECT_EQ(d->AvailFunc.lock(), r.GetAvailFunc(f.Tmpl->Id));
  EXPECT_EQ(r.GetAvailFunc(f.Tmpl->Id)->Instances.size(), 2u);
}

TEST(Report, UnregisteredNamesLeaveNoEntry) {
  CReport r(nullptr);
  auto other = std::make_shared<std::string>("other.m");
  auto n = make_node<CFunction>(span(other, 1, 1, 1, 3));
  r.UpdateSideEffects(n.get(), SideEffects_Yes);
  r.AddPhiDependency(n.get(), n.get());
  r.AddCustomMapping(n->Pos, "x.c", "m");
  r.UpdateSCCInfo(n.get(), n.get(), CReport::SSCCInfo());
  r.AddSpecialLine(n, "", 1, 1, "x", {});
  EXPECT_EQ(r.GetSpecialLineIdx(n, 1, 0), 0);
  EXPECT_FALSE(r.GetInFile("other.m"));
  EXPECT_FALSE(r.GetInstFunc(n->Id));
  EXPECT_TRUE(r.GetInputToken(n->Pos).empty());
  EXPECT_TRUE(r.GetInputTokenOut(n->Pos)->Child.empty());
  EXPECT_FALSE(r.GetInFile("other.m"));

  // A function of an unregistered file is recorded without its file.
  auto f = makeFunc(r, "other.m", "f");
  EXPECT_FALSE(r.GetAvailFunc(f.Tmpl->Id)->InFile.lock());
  EXPECT_FALSE(r.GetInFile("other.m"));
}

TEST(Report, SourceExtentRecords) {
  CReport r(nullptr);
  r.AddInFile("t.m", "t.m", "x = f(y);\n");
  auto file = std::make_shared<std::string>("t.m");
  auto def = make_node<CFunction>(span(file, 1, 1, 1, 2));
  auto use = make_node<CFunction>(span(file, 1, 7, 1, 8));
  auto incomplete = make_node<CFunction>(CPos(file, SLineCol(1, 0), SLineCol(1, 2)));
  r.UpdateSideEffects(use.get(), SideEffects_Maybe);
  r.UpdateSideEffects(use.get(), SideEffects_Yes); // replaces
  r.UpdateSideEffects(incomplete.get(), SideEffects_No);
  r.AddPhiDependency(def.get(), use.get());
  r.AddPhiDependency(incomplete.get(), def.get());
  auto in = r.GetInFile("t.m");
  ASSERT_EQ(in->SideEffects.size(), 1u);
  EXPECT_EQ(in->SideEffects.begin()->first, (STokenPos{{1, 7}, {1, 8}}));
  EXPECT_EQ(in->SideEffects.begin()->second, SideEffects_Yes);
  ASSERT_EQ(in->PhiDep.size(), 1u);
  EXPECT_EQ(in->PhiDep.at(SLineCol(1, 7)), SLineCol(1, 1));

  auto f = makeFunc(r, "t.m", "main");
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  CReport::SSCCInfo info;
  info.Record = "3";
  r.UpdateSCCInfo(f.Inst.get(), use.get(), info);
  r.UpdateSCCInfo(f.Inst.get(), incomplete.get(), info);
  auto rec = r.GetInstFunc(f.Inst->Id);
  ASSERT_EQ(rec->SCCInfo.size(), 1u);
  EXPECT_EQ(rec->SCCInfo.begin()->second.Record, "3");
}

// The scc visitor lays a record out from its fields' quoted forms: the
// text must be the one setRecord makes of the plain fields.
TEST(Report, QuotedRecordEqualsPlainRecord) {
  struct SCase {
    int Id;
    std::string Val, DT, Class, Range, Size, Debug;
  };
  const SCase cases[] = {
      {0, "", "", "", "", "", ""},
      {-7, "[1, 2]", "double", "VariableRef<Use,r>", "[1,inf], mod 1 = 0", "1 x 1",
       "Source: a.m(2:3-4)\n Check1 Size1\n"},
      {2147483647, "'\"'", "char", "Const\\\t", "[]", "? x 3", "\x01\xC3\xA4\n\n"},
  };
  CTextArena texts;
  for (const SCase &c : cases) {
    CReport::SSCCInfo plain, quoted;
    plain.Id = quoted.Id = c.Id;
    plain.setRecord(texts, c.Val, c.DT, c.Class, c.Range, c.Size, c.Debug);
    std::string q[6];
    const std::string *fields[6] = {&c.Val, &c.DT, &c.Class, &c.Range, &c.Size, &c.Debug};
    for (int k = 0; k < 6; ++k)
      if (k < 5 || !fields[k]->empty())
        CReport::SSCCInfo::appendQuoted(q[k], *fields[k]);
    quoted.setQuotedRecord(texts, q[0], q[1], q[2], q[3], q[4], q[5]);
    EXPECT_EQ(quoted.Record, plain.Record) << c.Id;
    if (q[5].empty())
      continue;
    // The notes written in place, in room larger than they take, and a
    // record after them that must not overwrite them.
    CReport::SSCCInfo inPlace;
    inPlace.Id = c.Id;
    char *o = inPlace.startQuotedRecord(texts, q[0], q[1], q[2], q[3], q[4], q[5].size() + 40);
    o = std::copy(q[5].begin(), q[5].end(), o);
    inPlace.finishQuotedRecord(texts, o);
    const std::string_view next = texts.append("after");
    EXPECT_EQ(inPlace.Record, plain.Record) << c.Id;
    EXPECT_EQ(next.data(), inPlace.Record.data() + inPlace.Record.size());
  }
}

// Records filed over and over, out of order (as every instance of a
// function files its extents again), read as one record per key, in key
// order, the one filed last kept, and merged on the way.
TEST(Report, KeyedRecordsKeepTheLastOfEachKey) {
  TKeyedRecords<int, int> r;
  EXPECT_TRUE(r.empty());
  for (int round = 0; round < 50; ++round)
    for (int k = 100; k > 0; --k)
      r.add(k % 37, round * 1000 + k);
  ASSERT_EQ(r.size(), 37u);
  int last = -1;
  for (const auto &[k, v] : r) {
    EXPECT_LT(last, k);
    last = k;
    // The last round files k, k + 37 and k + 74 in that descending order.
    EXPECT_EQ(v, 49 * 1000 + (k == 0 ? 37 : k));
  }
  EXPECT_EQ(r.at(5), 49005);
  EXPECT_THROW(r.at(37), std::out_of_range);
  r.add(40, 1); // in order after the sorted ones
  EXPECT_EQ(r.size(), 38u);
  EXPECT_EQ(r.at(40), 1);
}

// Filing in and out of order, with reads in between that merge what was
// filed since the last one into the records merged before: the same as a
// map that keeps the value filed last, at every read.
// The stamp changes with every filing and every assignment and is never
// that of other records, while reads (which sort and settle) leave it:
// the pages tell by it whether the records may differ from a write before.
TEST(Report, KeyedRecordsStampTellsFilingsApart) {
  TKeyedRecords<int, int> a, other;
  EXPECT_NE(a.stamp(), other.stamp());
  const auto fresh = a.stamp();
  a.add(2, 1);
  a.add(1, 1); // out of order: the next read sorts
  const auto filed = a.stamp();
  EXPECT_NE(filed, fresh);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a.begin()->first, 1);
  EXPECT_EQ(a.at(2), 1);
  EXPECT_EQ(a.stamp(), filed);
  a[2] = 3;
  const auto changed = a.stamp();
  EXPECT_NE(changed, filed);

  TKeyedRecords<int, int> copy(a);
  EXPECT_EQ(copy.at(2), 3);
  EXPECT_NE(copy.stamp(), changed);
  const auto copied = copy.stamp();
  copy = a;
  EXPECT_NE(copy.stamp(), copied);
  EXPECT_NE(copy.stamp(), a.stamp());

  TKeyedRecords<int, int> moved(std::move(copy));
  EXPECT_EQ(moved.at(2), 3);
  EXPECT_TRUE(copy.empty());
  EXPECT_NE(moved.stamp(), copy.stamp());
  const auto emptied = copy.stamp();
  copy = std::move(moved);
  EXPECT_EQ(copy.at(1), 1);
  EXPECT_NE(copy.stamp(), emptied);
  EXPECT_TRUE(moved.empty());
}

TEST(Report, KeyedRecordsMergeWhatWasFiledSinceTheLastRead) {
  std::mt19937 random(7);
  for (int run = 0; run < 20; ++run) {
    TKeyedRecords<int, int> r;
    std::map<int, int> want;
    const int keys = 1 + int(random() % 3000);
    for (int step = 0; step < 6000; ++step) {
      const int k = int(random() % unsigned(keys));
      if (random() % 8 == 0) {
        r[k] = step; // the record made when missing, as a page asks for it
        want[k] = step;
      } else {
        r.add(k, step);
        want[k] = step;
      }
      if (random() % 500 == 0 || step == 5999) {
        using list = std::vector<std::pair<int, int>>;
        const auto first = r.begin(); // merges: it comes before end()
        ASSERT_EQ(list(first, r.end()), list(want.begin(), want.end())) << run << " " << step;
      }
    }
  }
}

// A walk files its keys mostly in order, now and then one again or a few
// steps back, and sometimes one far back: placed among the last records
// or merged later, they read as a map that keeps the value filed last.
TEST(Report, KeyedRecordsPlaceKeysFiledALittleBack) {
  std::mt19937 random(11);
  for (int run = 0; run < 20; ++run) {
    TKeyedRecords<int, int> r;
    std::map<int, int> want;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
      // Back by 0 to 11 (the last up to the twelfth from the end), or on.
      const unsigned pick = random() % 16;
      const int k = pick < 12 ? std::max(0, next - 1 - int(pick)) : next++;
      r.add(k, step);
      want[k] = step;
      if (random() % 400 == 0 || step == 3999) {
        using list = std::vector<std::pair<int, int>>;
        const auto first = r.begin();
        ASSERT_EQ(list(first, r.end()), list(want.begin(), want.end())) << run << " " << step;
      }
    }
  }
  // Equal keys a few records back: the value is replaced where it lies.
  TKeyedRecords<int, std::string> s;
  for (int k : {1, 2, 3, 4})
    s.add(k, "v" + std::to_string(k));
  s.add(2, "again");
  s.add(0, "first");
  using list = std::vector<std::pair<int, std::string>>;
  const list want{{0, "first"}, {1, "v1"}, {2, "again"}, {3, "v3"}, {4, "v4"}};
  EXPECT_EQ(list(s.begin(), s.end()), want);
}

// A walk files the parts of each statement and then its root some places
// back, and the walks after it file the same keys again: each record goes
// straight to its place, so the records take no more room than their keys
// and read as a map that keeps the value filed last.
TEST(Report, KeyedRecordsFileAWalkAgainInPlace) {
  std::vector<int> walk;
  for (int statement = 0, at = 0; statement < 300; ++statement) {
    const int parts = 1 + statement % 30;
    for (int p = 1; p <= parts; ++p)
      walk.push_back(at + p);
    walk.push_back(at); // the root, up to 30 places back
    at += parts + 1;
  }
  TKeyedRecords<int, int> r;
  r.reserve(walk.size());
  std::map<int, int> want;
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < walk.size(); ++i) {
      r.add(walk[i], round * 100000 + int(i));
      want[walk[i]] = round * 100000 + int(i);
    }
    EXPECT_EQ(r.capacity(), walk.size()) << round;
    using list = std::vector<std::pair<int, int>>;
    const auto first = r.begin();
    ASSERT_EQ(list(first, r.end()), list(want.begin(), want.end())) << round;
  }
  // A new key far back is filed as well, and merged at the next read.
  r.add(-5, 1);
  r.add(1000000, 2);
  EXPECT_EQ(r.at(-5), 1);
  EXPECT_EQ(r.size(), walk.size() + 2);
}

// Room reserved for more records than were filed is given back at the
// shrink, which merges them first: the records read the same afterwards,
// and filing goes on as before.
TEST(Report, KeyedRecordsShrinkKeepsTheRecords) {
  TKeyedRecords<int, std::string> r;
  r.reserve(1000);
  for (int k : {5, 3, 5, 1, 3})
    r.add(k, "v" + std::to_string(k));
  r.add(3, "last");
  r.shrinkToFit();
  EXPECT_EQ(r.capacity(), 3u);
  std::vector<std::pair<int, std::string>> seen(r.begin(), r.end());
  const std::vector<std::pair<int, std::string>> want{{1, "v1"}, {3, "last"}, {5, "v5"}};
  EXPECT_EQ(seen, want);
  r.add(2, "two");
  EXPECT_EQ(r.size(), 4u);
  EXPECT_EQ(r.at(2), "two");
  EXPECT_EQ(r.at(3), "last");
}

TEST(Report, PseudoLines) {
  CReport r(nullptr);
  r.AddInFile("t.m", "t.m", "a = 1;\nb = 2;\n");
  auto f = makeFunc(r, "t.m", "main");
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  // Line 1 already has sub-index 0; 1 is added, so 0 gives 2.
  r.AddSpecialLine(f.Inst, "", 1, 1, "pseudo",
                   {SMatrixParserToken{Variable, {1, 1, 1}, {1, 1, 2}}});
  EXPECT_EQ(r.GetSpecialLineIdx(f.Inst, 1, 0), 2);
  r.AddSpecialLine(f.Inst, "", 2, -1, "above", {});
  EXPECT_EQ(r.GetSpecialLineIdx(f.Inst, 2, -1), -2);
  EXPECT_EQ(r.GetSpecialLineIdx(f.Inst, 2, 1), 1);
  auto rec = r.GetInstFunc(f.Inst->Id);
  EXPECT_EQ(rec->Tokens.count(SLineCol(1, 1, 1)), 1u);
  // The file's own lines are untouched.
  EXPECT_EQ(r.GetInFileLine("t.m", 1, 1), "");
  EXPECT_DEATH(r.AddSpecialLine(f.Inst, "", 0, 1, "x", {}), "Line > 0");
  EXPECT_DEATH(r.AddSpecialLine(f.Inst, "", 1, 1, "x", {}),
               "f->Content\\[Line - 1\\].count\\(LineSubIdx\\) == 0");
}

// An instance reads its file's tokens and its own in the order of their
// starts, its own replacing the file's at one start; the tokens stay once
// the file's record is replaced by a second file of that name.
TEST(Report, InstanceTokensMergeWithTheFiles) {
  CReport r(nullptr);
  r.AddInFile("t.m", "t.m", "a = b;\n",
              {SMatrixParserToken{Variable, {1, 1}, {1, 2}},
               SMatrixParserToken{Operator, {1, 3}, {1, 4}},
               SMatrixParserToken{Variable, {1, 5}, {1, 6}}});
  auto f = makeFunc(r, "t.m", "main");
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  r.AddSpecialLine(f.Inst, "", 1, 1, "phi",
                   {SMatrixParserToken{Identifier, {1, 0, 3}, {1, 0, 4}},
                    SMatrixParserToken{Variable, {1, 1, 1}, {1, 1, 2}}});
  r.AddInFile("t.m", "t.m", "c;\n", {SMatrixParserToken{Variable, {1, 1}, {1, 2}}});
  auto rec = r.GetInstFunc(f.Inst->Id);
  std::vector<std::pair<SLineCol, int>> seen;
  rec->forEachToken([&](const SLineCol &p, const SMatrixParserToken &t) {
    EXPECT_EQ(p, t.begin);
    seen.emplace_back(p, int(t.kind));
  });
  const std::vector<std::pair<SLineCol, int>> expected = {{SLineCol(1, 1), Variable},
                                                          {SLineCol(1, 3), Identifier},
                                                          {SLineCol(1, 5), Variable},
                                                          {SLineCol(1, 1, 1), Variable}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rec->tokenCount(), 4u);
  EXPECT_EQ(rec->getTokenFromPos({SLineCol(1, 3), SLineCol(1, 6)}),
            (std::vector<SLineCol>{SLineCol(1, 3), SLineCol(1, 5)}));
}

// Records filed out of order or twice read sorted by extent (the longer
// first at one start), the one filed last kept.
TEST(Report, SCCRecordsSortOnReadingAndKeepTheLast) {
  const STokenPos a{{1, 1}, {1, 9}}, a1{{1, 1}, {1, 2}}, b{{1, 5}, {1, 6}}, c{{2, 1}, {2, 3}};
  auto info = [](const char *text) {
    CReport::SSCCInfo i;
    i.Record = text;
    return i;
  };
  CReport::CSCCRecords r;
  r.add(a, info("a"));
  r.add(a1, info("a1"));
  r.add(c, info("c"));
  r.add(b, info("b"));
  r.add(a1, info("a1 again"));
  r[c].Id = 3;
  r[b].Id = 2;
  std::vector<std::pair<STokenPos, std::string>> seen;
  for (auto &[pos, i] : r)
    seen.emplace_back(pos, i.Record);
  const std::vector<std::pair<STokenPos, std::string>> expected = {
      {a, "a"}, {a1, "a1 again"}, {b, "b"}, {c, "c"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(r.size(), 4u);
  EXPECT_EQ(r[c].Id, 3);
  EXPECT_EQ(r[b].Id, 2);
  const STokenPos missing{{3, 1}, {3, 2}};
  EXPECT_EQ(r[missing].Record, ""); // made when missing
  EXPECT_EQ(r.size(), 5u);

  // Many records in long cycles of the sorting order, a third filed twice.
  CReport::CSCCRecords many;
  std::map<STokenPos, std::string> last;
  CTextArena texts;
  for (uint32_t k = 0; k < 600; ++k) {
    const uint32_t line = (k * 7919u) % 400u + 1u;
    const STokenPos p{{line, 1}, {line, 2}};
    CReport::SSCCInfo i;
    i.Record = texts.append(std::to_string(k));
    many.add(p, i);
    last[p] = std::to_string(k);
  }
  ASSERT_EQ(many.size(), last.size());
  auto want = last.begin();
  for (auto &[pos, i] : many) {
    EXPECT_EQ(pos, want->first);
    EXPECT_EQ(i.Record, want->second);
    ++want;
  }
}

TEST(Report, LatticeStateTexts) {
  struct {
    int val, size, range, modulo;
    const char *constVal, *constRange, *constModulo;
  } cases[] = {
      {1, 0, 0, 0, "Yes", "No", "No"},
      {1, 1, 1, 1, "Yes", "Half", "Half"},
      {0, 1, 2, 2, "Size", "Yes", "Yes"},
      {0, 0, 0, 0, "No", "No", "No"},
  };
  for (auto &c : cases) {
    CReport::SSCCInfo i;
    i.ConstValState = c.val;
    i.ConstSizeState = c.size;
    i.ValRangeState = c.range;
    i.ModuloState = c.modulo;
    EXPECT_EQ(i.formatConstVal(), c.constVal);
    EXPECT_EQ(i.formatConstValRange(), c.constRange);
    EXPECT_EQ(i.formatConstModulo(), c.constModulo);
  }
  CReport::SSCCInfo bad;
  bad.ConstValState = -1;
  EXPECT_DEATH(bad.formatConstVal(), "false");
  bad.ValRangeState = 3;
  EXPECT_DEATH(bad.formatConstValRange(), "false");
  bad.ModuloState = -1;
  EXPECT_DEATH(bad.formatConstModulo(), "false");
}

TEST(Report, ProcessLinksBothLevels) {
  CReport r(nullptr);
  auto m = make_node<CVariable>(CPos(), "a");
  auto c1 = make_node<CVariable>(CPos(), "a_1");
  auto c2 = make_node<CVariable>(CPos(), "a_2");
  auto lone = make_node<CVariable>(CPos(), "b");
  for (auto &v : {m, c1, c2, lone}) {
    v->getDT().set(CDataType::DataType_Float, 64, false, false, -1);
    v->getSize().setType(CSize::SizeType_Scalar);
  }
  r.AddMatrixVariable(m.get());
  r.AddCVariable(c1.get());
  r.AddCVariable(c2.get());
  r.LinkVariables(c1.get(), m.get());
  r.LinkVariables(c2.get(), m.get());
  r.LinkVariables(lone.get(), m.get()); // no C record: skipped
  r.Process();
  auto &mv = *r.getMatrixVariables().at(m->Id);
  ASSERT_EQ(mv.Reference.size(), 2u);
  EXPECT_EQ(mv.Reference[0].lock()->Name, "a_1");
  EXPECT_EQ(mv.Reference[1].lock()->Name, "a_2");
  auto &cv = *r.getCVariables().at(c2->Id);
  ASSERT_EQ(cv.Reference.size(), 1u);
  EXPECT_EQ(cv.Reference[0].lock()->Name, "a");
  EXPECT_EQ(cv.Func, "<GLOBAL>"); // no function above it
  // The report is written several times a run: the links stay single.
  r.Process();
  EXPECT_EQ(mv.Reference.size(), 2u);
  EXPECT_EQ(cv.Reference.size(), 1u);
}

TEST(Report, GeneratedFuncStats) {
  CReport r(nullptr);
  CDataType d = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  CDataType i = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
  r.AddGeneratedFunc("zqv_rand", d, {});
  r.AddGeneratedFunc("zqv_add", d, {d, i});
  CQBAnyVar s = r.GetGeneratedFuncStats();
  const std::string dt = d.formatShow(CDataType::ShowOpt_C);
  EXPECT_EQ(std::string(s.getFirstKey().getStringA().c_str()), "zqv_add");
  EXPECT_EQ(std::string(s("zqv_add")("Return").getStringA().c_str()), dt);
  ASSERT_EQ(s("zqv_add")("Param").getCount(), 2u);
  EXPECT_EQ(std::string(s("zqv_add")("Param")[1].getStringA().c_str()),
            i.formatShow(CDataType::ShowOpt_C));
  EXPECT_FALSE(s("zqv_rand").exists("Param"));
}

TEST(Report, UpdateInstFunc) {
  SOptions o;
  o.In = "dir/u.m";
  CCompileContext ctx(o, "/base");
  CReport r(&ctx);
  auto f = makeFunc(r, "u.m", "main");
  r.AddInstFunc(f.Inst, CPos(), nullptr);
  f.Inst->Name = "g";
  r.UpdateInstFunc(f.Inst);
  auto rec = r.GetInstFunc(f.Inst->Id);
  EXPECT_TRUE(rec->Instantiated);
  EXPECT_EQ(rec->CName, f.Inst->getCName());
  EXPECT_EQ(rec->OutFile, ctx.getMainOutFile());
  f.Inst->OutputFile = "other.c";
  r.UpdateInstFunc(f.Inst);
  EXPECT_EQ(rec->OutFile, "other.c");
  auto unknown = make_node<CFunction>(CPos());
  EXPECT_DEATH(r.UpdateInstFunc(unknown), "Function not found, maybe set anonymous\?");
}
