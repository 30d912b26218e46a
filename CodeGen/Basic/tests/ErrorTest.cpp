/*
 * Tests the diagnostics machinery, from the table of registered messages to the end of a run. A
 * raised diagnostic is filtered by level, has its placeholders filled in, and is then printed or
 * queued; errors end the run with their own id as status. The tests share one global error object,
 * which the fixture replaces before and after each of its tests. Cases that end the process run in
 * a child, the others capture standard error.
 */
#include "CodeGen/Basic/Error.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using QTVError::SAttr;

namespace {

// Counters, levels and the queue live in the global object, so a fresh one on both sides keeps
// tests from affecting each other.
class ErrorTest : public ::testing::Test {
protected:
  void SetUp() override { QTVError::Error = QTVError::CError(); }
  void TearDown() override { QTVError::Error = QTVError::CError(); }

  // The end column lies two past the start, so pos("a.m", 3, 5) prints as a.m(3:5-7).
  static MatrixAST::CPos pos(const char *file, uint64_t line, int col) {
    return MatrixAST::CPos(std::make_shared<std::string>(file), {line, col}, {line, col + 2});
  }
  // An exception leaving f would skip the second call and leave the capture open, so f has to
  // catch what it expects.
  static std::string capture(const std::function<void()> &f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

TEST(ErrorStatic, FormatIdAndRoman) {
  // The letter comes from the type and the id is padded to five digits.
  EXPECT_EQ(ErrorInfo_FileNotFound.formatId(), "E00069");
  EXPECT_EQ(ErrorInfo_InstantiatedBy.formatId(), "N00106");
  EXPECT_EQ(ErrorInfo_VarUnused.formatId(), "W00053");
  EXPECT_EQ(ErrorInfo_VarUnused.Level, 2);
  EXPECT_EQ(ErrorInfo_VarFixedSize.Level, 3);
  EXPECT_EQ(ErrorInfo_CommandFailed.Level, 2);
  // Subtractive pairs are the hard part: 1994 is M, CM, XC, IV. Zero has no Roman form and gives
  // an empty string.
  EXPECT_EQ(to_roman(1994), "MCMXCIV");
  EXPECT_EQ(to_roman(4), "IV");
  EXPECT_EQ(to_roman(0), "");
  EXPECT_EQ(to_roman(113), "CXIII");
  EXPECT_EQ(to_roman(3999), "MMMCMXCIX");
  EXPECT_EQ(EscapeLatexCode("a$b_c"), "a\\$b\\_c");
}

TEST(ErrorStatic, RegistryHoldsTheTable) {
  std::vector<const QTVError::CStaticInfo *> infos = QTVError::GetRegisteredInfos();
  // Adding a diagnostic changes this total, one of the three type counts below (66 + 19 + 8 = 93)
  // and, for a new highest id, the last id. The ids run to 116, so 23 numbers in the range are
  // unused.
  ASSERT_EQ(infos.size(), 93u);
  int errors = 0, warnings = 0, notes = 0;
  for (const auto *i : infos) {
    errors += i->Type == QTVError::EType_Error;
    warnings += i->Type == QTVError::EType_Warning;
    notes += i->Type == QTVError::EType_Note;
  }
  EXPECT_EQ(errors, 66);
  EXPECT_EQ(warnings, 19);
  EXPECT_EQ(notes, 8);
  // Sorting puts equal ids side by side, which adjacent_find needs in order to see a duplicate.
  std::sort(infos.begin(), infos.end(), [](auto a, auto b) { return a->Id < b->Id; });
  EXPECT_EQ(infos.front()->Id, 1);
  EXPECT_EQ(infos.back()->Id, 116);
  EXPECT_TRUE(std::adjacent_find(infos.begin(), infos.end(),
                                 [](auto a, auto b) { return a->Id == b->Id; }) == infos.end());
}

TEST(ErrorStatic, LatexList) {
  std::ostringstream os;
  QTVError::Error.OutputErrorList(os);
  std::istringstream in(os.str());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), 93u);
  // LaTeX command names may hold letters but no digits, hence the Roman numeral for the id. Dollar
  // signs are escaped, and warnings and notes end with their level while errors have none.
  EXPECT_EQ(lines[0], "\\newcommand{\\ZQVERRnI}[0]{E00001 -- Error -- Incompatible data types "
                      "'\\$dt1' and '\\$dt2'}");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\\newcommand{\\ZQVERRnXXI}[0]{N00021 -- Note -- Setting variable access to "
                      "fixed size for "
                      "variable: '\\$var'. (Note Level 3)}"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\\newcommand{\\ZQVERRnLIII}[0]{W00053 -- Warning -- Variable \\$var not "
                      "used. (Warning Level 2)}"),
            lines.end());
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(lines[89].rfind(
                "\\newcommand{\\ZQVERRnCXIII}[0]{E00113 -- Error -- MATLAB Coder subprocess failed "
                "to generate code for function \\$functionName.}",
                0),
            0u);
  EXPECT_EQ(lines[90], "\\newcommand{\\ZQVERRnCXIV}[0]{E00114 -- Error -- Cell arrays are not "
                       "supported}");
  EXPECT_EQ(lines[91], "\\newcommand{\\ZQVERRnCXV}[0]{E00115 -- Error -- \\$construct is not "
                       "supported yet}");
  EXPECT_EQ(lines[92], "\\newcommand{\\ZQVERRnCXVI}[0]{E00116 -- Error -- Index in position \\$dim "
                       "exceeds the bounds of variable '\\$var'.}");
}

TEST_F(ErrorTest, LevelFiltering) {
  auto &e = QTVError::Error;
  // A diagnostic shows when its level does not exceed the limit for its type. A hidden one is not
  // counted either, so the two notes raised here leave NoteCount at 1.
  std::string out = capture([&] {
    e.Raise(pos("a.m", 3, 5), ErrorInfo_VarUnused, SAttr().add("var", "x"),
            false); // level 2: shown
    e.Raise(pos("a.m", 4, 1), ErrorInfo_VarFixedSize, SAttr().add("var", "y"),
            false);                                                 // level 3: hidden
    e.Raise(pos("a.m", 5, 1), ErrorInfo_NoteDebug, SAttr(), false); // level 2: shown
  });
  EXPECT_EQ(
      out,
      "a.m(3:5-7): W00053 Warning: Variable x not used.\n"
      "a.m(5:1-3): N00046 Note: Program is built in debug mode ... performance could be slow!\n");
  EXPECT_EQ(e.WarningCount, 1);
  EXPECT_EQ(e.NoteCount, 1);
  EXPECT_EQ(e.ShownCount, 2);

  // The two limits work separately: raising one and lowering the other swaps which of the earlier
  // messages appear.
  e.NoteLevel = 3;
  e.WarningLevel = 1;
  out = capture([&] {
    e.Raise(pos("a.m", 3, 5), ErrorInfo_VarUnused, SAttr().add("var", "x"), false); // hidden now
    e.Raise(pos("a.m", 6, 1), ErrorInfo_MulConsCheck); // level 1: shown
    e.Raise(pos("a.m", 4, 1), ErrorInfo_VarFixedSize, SAttr().add("var", "y"), false);
  });
  EXPECT_EQ(out,
            "a.m(6:1-3): W00007 Warning: Cannot check matrix multiplication consistency\n"
            "a.m(4:1-3): N00021 Note: Setting variable access to fixed size for variable: 'y'.\n");
  // With limit 0 even a level 1 warning is dropped.
  e.WarningLevel = 0;
  EXPECT_EQ(capture([&] { e.Raise(pos("a.m", 6, 1), ErrorInfo_MulConsCheck); }), "");
}

TEST_F(ErrorTest, DeferredQueueOrderAndUnsetPlaceholders) {
  auto &e = QTVError::Error;
  std::string out = capture([&] {
    // Passing true as last argument queues the diagnostic: nothing is printed or counted until a
    // later one flushes the queue.
    e.Raise(pos("q.m", 1, 1), ErrorInfo_DataTypeInfo, SAttr().add("var", "a"), true);
    e.Raise(pos("q.m", 2, 1), ErrorInfo_VarFixedSize, SAttr().add("var", "hidden"),
            true); // filtered
    e.Raise(pos("q.m", 3, 1), ErrorInfo_ExpSizeNote, SAttr().add("size", "[1x2]"), true);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(e.NoteCount, 0);
  // The direct warning prints first, followed by the queue in the order raised. Placeholders
  // without a value stay as written, here $var and $dt.
  out = capture([&] { e.Raise(MatrixAST::CPos(), ErrorInfo_VarUnused); });
  EXPECT_EQ(out, "W00053 Warning: Variable $var not used.\n"
                 "q.m(1:1-3): N00063 Note: Variable 'a' has data type '$dt'\n"
                 "q.m(3:1-3): N00105 Note: Size of expression is [1x2].\n");
  EXPECT_TRUE(e.Deferred.empty());
  EXPECT_EQ(e.NoteCount, 2);
}

TEST_F(ErrorTest, BracedPlaceholderAndUnknownName) {
  // The braces end the name before the "y", which would otherwise read as part of it. Id 0 passes
  // with EType_None, although it aborts for an error.
  QTVError::CStaticInfo probe(QTVError::EType_None, 0, 0, "x ${var}y $var $other");
  EXPECT_EQ(QTVError::CError::FormatMessage(probe, SAttr().add("var", "1")), "x 1y 1 $other");
}

TEST_F(ErrorTest, MarkupMode) {
  auto &e = QTVError::Error;
  e.MarkupMode = true;
  auto p = MatrixAST::CPos(std::make_shared<std::string>("it's <a>.m"), {7, 2}, {7, 4});
  std::string out =
      capture([&] { e.Raise(p, ErrorInfo_VarUnused, SAttr().add("var", "v"), false); });
  // Inside the link the name sits in a quoted MATLAB string, so its apostrophe is doubled and both
  // are then escaped for HTML. The visible text needs the HTML escape alone, giving one &#39;.
  EXPECT_EQ(out, "<font color=\"yellow\"><a href=\"matlab: ZQVCodegen_opentoline(''it&#39;&#39;s "
                 "&lt;a&gt;.m'',7)\">"
                 "it&#39;s &lt;a&gt;.m(7:2-4)</a>: W00053 Warning: Variable v not used.</font>\n");
}

TEST_F(ErrorTest, ErrorEndsTheRunWithItsId) {
  // The queued warning is still printed, after the error and ahead of the summary, and is included
  // in the counts.
  EXPECT_EXIT(
      {
        QTVError::Error.Raise(pos("a.m", 1, 1), ErrorInfo_MulConsCheck, SAttr(), true);
        QTVError::Error.Raise(pos("a.m", 2, 1), ErrorInfo_VarFuncNotDef, SAttr().add("var", "q"),
                              false);
      },
      testing::ExitedWithCode(14),
      "^a.m\\(2:1-3\\): E00014 Error: Variable or function 'q' is not defined.\n"
      "a.m\\(1:1-3\\): W00007 Warning: Cannot check matrix multiplication consistency\n"
      "\nBuild FAILED ... 1 error\\(s\\), 1 warning\\(s\\), 0 note\\(s\\)\n$");
}

// A host compiling many sources in one process: the error throws its exit
// status instead of ending the process, and a reset starts the next one clean.
TEST_F(ErrorTest, ThrowModeAndReset) {
  auto &e = QTVError::Error;
  e.ThrowOnTerminate = true;
  int status = -1;
  capture([&] {
    e.Raise(pos("a.m", 1, 1), ErrorInfo_VarUnused, SAttr().add("var", "x"), false);
    // Caught inside the lambda, so the capture around it can finish.
    try {
      e.Raise(pos("a.m", 2, 1), ErrorInfo_VarFuncNotDef, SAttr().add("var", "q"), false);
    } catch (const QTVError::STerminated &t) {
      status = t.Status;
    }
  });
  EXPECT_EQ(status, 14);
  EXPECT_EQ(e.ErrorCount, 1);
  EXPECT_EQ(e.WarningCount, 1);
  // Reset clears the counts and the exit status but keeps ThrowOnTerminate, so a host sets that
  // mode once.
  e.Reset();
  EXPECT_TRUE(e.ThrowOnTerminate);
  EXPECT_EQ(e.ErrorCount, 0);
  EXPECT_EQ(e.WarningCount, 0);
  EXPECT_EQ(e.ShownCount, 0);
  EXPECT_EQ(e.ExitStatus(), 0);
  e.ThrowOnTerminate = false;
}

TEST_F(ErrorTest, DeferredErrorCountedAtTheEnd) {
  auto &e = QTVError::Error;
  std::string out = capture([&] {
    // A queued error does not end the run when raised. PrintStatus flushes it first, so the
    // summary already counts it, and its id becomes the exit status.
    e.Raise(pos("d.m", 9, 1), ErrorInfo_FuncNotDef, SAttr().add("func", "g"), true);
    e.PrintStatus();
  });
  EXPECT_EQ(out, "d.m(9:1-3): E00107 Error: Function 'g' is not defined.\n"
                 "\nBuild FAILED ... 1 error(s), 0 warning(s), 0 note(s)\n");
  EXPECT_EQ(e.ExitStatus(), 107);
  EXPECT_EQ(e.ErrorCount, 1);
}

TEST_F(ErrorTest, SuccessSummary) {
  auto &e = QTVError::Error;
  EXPECT_EQ(capture([&] { e.PrintStatus(); }),
            "\nBuild succeeded ... 0 error(s), 0 warning(s), 0 note(s)\n");
  EXPECT_EQ(e.ExitStatus(), 0);
}

TEST_F(ErrorTest, ExpectedDiagnostic) {
  // Raising the expected diagnostic ends the process with status 0, so exit code 3 would show that
  // Raise had returned.
  EXPECT_EXIT(
      {
        QTVError::Error.ExpectedId = 53;
        QTVError::Error.Raise(pos("a.m", 1, 1), ErrorInfo_VarUnused, SAttr().add("var", "x"),
                              false);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "W00053");
  // A diagnostic hidden by its level does not meet the expectation, and PrintStatus then ends the
  // run with 1 despite the successful build.
  EXPECT_EXIT(
      {
        QTVError::Error.ExpectedId = 21; // hidden at the default level: never satisfied
        QTVError::Error.Raise(pos("a.m", 1, 1), ErrorInfo_VarFixedSize, SAttr().add("var", "x"),
                              false);
        QTVError::Error.PrintStatus();
      },
      testing::ExitedWithCode(1),
      "^\nBuild succeeded ... 0 error\\(s\\), 0 warning\\(s\\), 0 note\\(s\\)\n"
      "Error: Expect error/warning/note 21 not occured\n$");
}

TEST(ErrorDeathTest, DuplicateIdAborts) {
  SOptions o;
  CCompileContext ctx(o, "/base");
  // The duplicate is registered in the child process, so the parent's table keeps its 93 entries
  // for the other tests. NextId is one more than the highest id, 116.
  EXPECT_DEATH(
      {
        static QTVError::CStaticInfo dup(QTVError::EType_Warning, 0, 69, "Duplicate text");
        QTVError::Error.Init(ctx);
      },
      "NextId: 117\nId: 69\nText1: Duplicate text\nText2: Cannot open file\n.*Error id already "
      "registered");
}

TEST(ErrorDeathTest, IdBelowOne) {
  EXPECT_DEATH({ static QTVError::CStaticInfo bad(QTVError::EType_Error, 0, 0, "x"); }, "Id >= 1");
}

TEST(ErrorStatic, InitTakesLevelsFromOptions) {
  SOptions o;
  o.WarningLevel = 0;
  o.NoteLevel = 5;
  o.MatlabOutput = true;
  CCompileContext ctx(o, "/base");
  // A local object, so the global levels stay untouched.
  QTVError::CError e;
  e.Init(ctx);
  EXPECT_EQ(e.WarningLevel, 0);
  EXPECT_EQ(e.NoteLevel, 5);
  EXPECT_TRUE(e.MarkupMode);
  EXPECT_EQ(e.Context, &ctx);
}

} // namespace

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

namespace {

// main calls g at main.m(3), g calls h at g.m(5): a warning inside h is
// followed by one note per calling level, innermost first; a note gets none.
TEST_F(ErrorTest, InstantiationNotesInnermostFirst) {
  using namespace MatrixAST;
  auto report = std::make_shared<CReport>(nullptr);
  auto fmain = make_node<CFunction>(CPos::create("main.m"));
  fmain->Name = "main";
  auto g = make_node<CFunction>(CPos::create("g.m"));
  g->Name = "g";
  auto h = make_node<CFunction>(CPos::create("h.m"));
  h->Name = "h";
  // The arguments are the function, the place of the call and the caller. The entry function has
  // neither place nor caller, so the walk from h through g ends at main and yields two notes.
  report->AddInstFunc(fmain, CPos(), nullptr);
  report->AddInstFunc(g, pos("main.m", 3, 1), fmain);
  report->AddInstFunc(h, pos("g.m", 5, 2), g);
  QTVError::Error.setReport(report);

  CPos inH = CPos::create("h.m");
  // The instance id ties the position to h, and from it the chain of callers is found.
  inH.Instance = h->Id;
  std::string out = capture(
      [&] { QTVError::Error.Raise(inH, ErrorInfo_VarUnused, SAttr().add("var", "x"), false); });
  EXPECT_EQ(out, "h.m: W00053 Warning: Variable x not used.\n"
                 "g.m(5:2-4): N00106 Note: Function h instantiated here\n"
                 "main.m(3:1-3): N00106 Note: Function g instantiated here\n");
  out = capture([&] { QTVError::Error.Raise(inH, ErrorInfo_NoteDebug); });
  EXPECT_EQ(out,
            "h.m: N00046 Note: Program is built in debug mode ... performance could be slow!\n");
  // Shown diagnostics are recorded in the report.
  EXPECT_EQ(report->getErrors().size(), 4u);
  // The four records are the warning, its two notes and the debug note, so the warning comes
  // first.
  EXPECT_EQ(report->getErrors().front().Kind, "W00053 Warning");
}

} // namespace
