// Numbered diagnostics: identifiers, the level filter, positions, the end of
// the run at an error, the duplicate-id check.
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using namespace MdlError;
using MdlTest::exitStatusOf;
using MdlTest::stderrOf;

namespace {

// The tests share the one global Error object, so a test whose outcome rests on a message level
// sets that level before it raises anything.
class DiagnosticsTest : public MdlTest::CMdlFixture {};

// Constructor order is type, declared level, id, text. The stored level is one higher than the
// declared one, so this warning is kept as level 3.
const CStaticInfo TestWarning2(Type_Warning, 2, 9100, "two $x");
const CStaticInfo TestWarning1(Type_Warning, 1, 9101, "one");
const CStaticInfo TestNote0(Type_Note, 0, 9102, "note");
const CStaticInfo TestError(Type_Error, 0, 42, "bad ${what} and $other");
// Six digits overflow the five-digit padding of formatId, which then prints the number in full. It
// is also the highest id known here, which fixes the NextId expected from DatabaseFinish below.
const CStaticInfo TestBig(Type_Error, 0, 123456, "big");

TEST_F(DiagnosticsTest, Identifiers) {
  EXPECT_EQ(TestError.formatId(), "E00042");
  EXPECT_EQ(TestWarning2.formatId(), "W09100");
  EXPECT_EQ(TestNote0.formatId(), "N09102");
  EXPECT_EQ(TestBig.formatId(), "E123456");
  EXPECT_EQ(TestWarning2.level, 3); // declared level plus one
}

TEST_F(DiagnosticsTest, LevelFilterIsDeclaredLevelPlusOne) {
  struct {
    const CStaticInfo *info;
    int warningLevel;
    int noteLevel;
    bool shown;
  } cases[] = {{&TestWarning2, 2, 2, false}, {&TestWarning2, 3, 2, true},
               {&TestWarning1, 2, 2, true},  {&TestWarning1, 1, 2, false},
               {&TestWarning1, 0, 2, false}, {&TestNote0, 2, 0, false},
               {&TestNote0, 0, 1, true},     {&ErrorInfo_None, 9, 9, false}};
  // A message passes when its stored level is not above the threshold. TestWarning1 is stored as
  // 2, so it shows at warningLevel 2 and not at 1. ErrorInfo_None stays silent even at 9.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.info->id);
    // The counters have to start at zero for each case, because their sum is compared with 1 or 0
    // below.
    Error.Reset();
    Error.warningLevel = c.warningLevel;
    Error.noteLevel = c.noteLevel;
    bool printed = false;
    std::string err = stderrOf([&] { printed = Error.Raise(CMdlPos(), *c.info); });
    EXPECT_EQ(printed, c.shown);
    EXPECT_EQ(!err.empty(), c.shown);
    EXPECT_EQ(Error.warningCount + Error.noteCount, c.shown ? 1 : 0);
  }
}

TEST_F(DiagnosticsTest, PositionsAndPlaceholders) {
  struct {
    CMdlPos pos;
    const char *line;
  } cases[] = {{CMdlPos("", ""), "W09100 Warning: two 1\n"},
               {CMdlPos("", "p"), "(p): W09100 Warning: two 1\n"},
               {CMdlPos("f", ""), "f: W09100 Warning: two 1\n"},
               {CMdlPos("f", "12"), "f(12): W09100 Warning: two 1\n"}};
  // TestWarning2 is stored as level 3, so a lower threshold would leave all four expected lines
  // empty.
  Error.warningLevel = 3;
  for (const auto &c : cases)
    EXPECT_EQ(stderrOf([&] { Error.Raise(c.pos, TestWarning2, {{"x", "1"}}); }), c.line);
}

TEST_F(DiagnosticsTest, ErrorEndsTheRunWithItsIdAndTheCounts) {
  Error.warningLevel = 3;
  int status = 0;
  std::string err = stderrOf([&] {
    Error.Raise(CMdlPos(), TestWarning1);
    Error.Raise(CMdlPos(), TestNote0);
    // No value is given for $other, so it stays in the text as written. The id 42 becomes the exit
    // status, and the summary line counts the warning and the note raised just before.
    status = exitStatusOf([&] { Error.Raise(CMdlPos("m.slx", "x"), TestError, {{"what", "w"}}); });
  });
  EXPECT_EQ(status, 42);
  EXPECT_EQ(Error.ExitStatus(), 42);
  EXPECT_NE(err.find("m.slx(x): E00042 Error: bad w and $other\n\nBuild FAILED ... 1 error(s), 1 "
                     "warning(s), 1 note(s)\n"),
            std::string::npos)
      << err;
}

TEST_F(DiagnosticsTest, PlainStops) {
  // The same CheckError call gives -1 before ErrorContinue and 1 after it: ErrorContinue lets the
  // run go on but leaves a mark that a later CheckError turns into exit status 1.
  EXPECT_EQ(exitStatusOf([] { ErrorExit(); }), 1);
  EXPECT_EQ(exitStatusOf([] { CheckError(); }), -1);
  ErrorContinue();
  EXPECT_EQ(exitStatusOf([] { CheckError(); }), 1);
}

TEST_F(DiagnosticsTest, DuplicateIdsAreListed) {
  std::ostringstream before;
  DatabaseFinish(before);
  EXPECT_EQ(before.str(), "");
  // Constructing the object is what registers it. A local static is built when control first
  // reaches it, so the empty report above has to be taken before this line.
  static const CStaticInfo dupA(Type_Warning, 0, 9200, "first");
  static const CStaticInfo dupB(Type_Warning, 0, 9200, "second");
  std::ostringstream out;
  DatabaseFinish(out);
  // NextId is the highest registered id plus one, 123456 + 1. Of the two entries sharing 9200, the
  // one registered later is listed first.
  EXPECT_EQ(out.str(), "NextId: 123457\nId: 9200\nText1: second\nText2: first\n");
}

} // namespace
