// The engine's Octave session against the real octave-cli.
#include "tools/simbridge/engine/OctaveSession.h"

#include <gtest/gtest.h>

namespace {

class OctaveSession : public ::testing::Test {
protected:
  void SetUp() override {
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
  EXPECT_EQ(Eval("disp(1); error('boom'); disp(2)"), "1\nerror: boom\n");
  // Parse errors are caught as well.
  EXPECT_EQ(Eval("x = [").rfind("error: parse error:\n\n  syntax error\n", 0), 0u);
  EXPECT_EQ(Eval("disp(3)"), "3\n");
}

TEST_F(OctaveSession, OutputIsCutToTheLimit) {
  EXPECT_EQ(Eval("disp(repmat('a', 1, 200000))", true, 10), "aaaaaaaaaa");
  EXPECT_EQ(Eval("disp(5)"), "5\n");
}

TEST_F(OctaveSession, EndOfOctaveEndsTheSession) {
  EXPECT_EQ(Eval("disp(9); exit(3)", false), "9\n");
  EXPECT_FALSE(m_Session.Running());
  Eval("disp(1)", false);
}

} // namespace
