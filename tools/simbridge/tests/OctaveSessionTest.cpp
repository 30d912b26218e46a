// The engine's Octave session against the real octave-cli.
#include "tools/simbridge/engine/OctaveSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs COctaveSession against a real octave-cli and compares the exact output of each evaluation.
// The fixture starts a new session for each test, and its Eval helper checks the success flag and
// hands back the output. An error in Octave code is ordinary output with a true result; false
// means that the session itself has ended. EngineQuote doubles single quotes, so a path such as
// it's can stand inside a single-quoted Octave string.
std::string EngineQuote(const std::string &s) {
  std::string out;
  for (char c : s)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

class OctaveSession : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
    // rely on a started session.
    if (std::string(ZQV_OCTAVE_PROGRAM).empty())
      GTEST_SKIP() << "octave-cli was not found when the tests were built";
    ASSERT_TRUE(m_Session.Start(ZQV_OCTAVE_PROGRAM));
  }
  std::string Eval(const std::string &cmd, bool expectOk = true, size_t limit = 1 << 20) {
    std::string out;
    EXPECT_EQ(m_Session.Eval(cmd, out, limit), expectOk) << cmd;
    return out;
  }
  COctaveSession m_Session;
};

// Needs no octave-cli and so uses no fixture: it runs even where the other tests are skipped.
TEST(OctaveSessionStart, ProgramThatCannotRun) {
  COctaveSession s;
  EXPECT_FALSE(s.Start("/nonexistent/octave-cli"));
  EXPECT_FALSE(s.Start("octave-cli")); // relative: never looked up
  EXPECT_FALSE(s.Start("/bin/false")); // ends before it answers
  EXPECT_FALSE(s.Running());
  std::string out;
  EXPECT_FALSE(s.Eval("disp(1)", out, 100));
}

TEST_F(OctaveSession, OutputOfEachEvaluation) {
  EXPECT_EQ(Eval("disp(42)"), "42\n");
  EXPECT_EQ(Eval("x = 7;"), "");
  EXPECT_EQ(Eval("disp(x)"), "7\n"); // the workspace persists
  EXPECT_EQ(Eval("fprintf('no line end')"), "no line end");
  EXPECT_EQ(Eval("disp('it''s')\ndisp(\"two\")"), "it's\ntwo\n");
}

TEST_F(OctaveSession, ErrorsAreOutputAndTheSessionGoesOn) {
  // The error ends this evaluation, so disp(2) never runs, but the output before it is kept.
  EXPECT_EQ(Eval("disp(1); error('boom'); disp(2)"), "1\nerror: boom\n");
  // Parse errors are caught as well.
  EXPECT_EQ(Eval("x = [").rfind("error: parse error:\n\n  syntax error\n", 0), 0u);
  EXPECT_EQ(Eval("disp(3)"), "3\n");
}

TEST_F(OctaveSession, OutputIsCutToTheLimit) {
  EXPECT_EQ(Eval("disp(repmat('a', 1, 200000))", true, 10), "aaaaaaaaaa");
  // What was cut from the long output must not turn up in the next evaluation.
  EXPECT_EQ(Eval("disp(5)"), "5\n");
}

TEST_F(OctaveSession, RunTakesAnyFolderNameAndRestoresTheFolder) {
  // The quote, semicolon, comma and space would each break a command that pasted the name in
  // unquoted.
  const std::string dir = std::string(ZQV_TEST_BINARY_DIR) + "/it's; a, folder";
  mkdir(dir.c_str(), 0755);
  FILE *f = fopen((dir + "/s.m").c_str(), "w");
  ASSERT_TRUE(f);
  fputs("disp(7 * 6)\nv = 3;\n", f);
  fclose(f);
  Eval("cd(" + std::string("'") + EngineQuote(dir) + "')");
  EXPECT_EQ(Eval("run s.m; disp(v)"), "42\n3\n"); // variables land in the caller
  // After cd('..') the script is reached by its full path, and the last line shows that run leaves
  // the current folder as it was.
  EXPECT_EQ(Eval("run s; cd('..'); run(fullfile(pwd, \"it's; a, folder\", 's.m')); disp(pwd)"),
            "42\n42\n" + std::string(ZQV_TEST_BINARY_DIR) + "\n");
  EXPECT_EQ(Eval("run nothere.m"),
            "error: run: file SCRIPT must exist and be a valid Octave scriptfile\n");
  unlink((dir + "/s.m").c_str());
  rmdir(dir.c_str());
}

TEST_F(OctaveSession, EndOfOctaveEndsTheSession) {
  // Output written before the exit is still delivered, although the evaluation reports failure.
  EXPECT_EQ(Eval("disp(9); exit(3)", false), "9\n");
  EXPECT_FALSE(m_Session.Running());
  Eval("disp(1)", false);
}

} // namespace
