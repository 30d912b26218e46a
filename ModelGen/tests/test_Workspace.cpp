// The workspace query against stand-in programs: the reply protocol, the
// child's status, and a child started without a shell.
#include "ModelGen/Reader/ZQVCodeGen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

typedef std::list<std::string> TNames;

class WorkspaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A blank and shell characters in every path the query is given.
    // One folder per test: the tests run in parallel.
    dir = fs::path(::testing::TempDir()) /
          (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           " ws dir $(touch pwned);x");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A stand-in for zqv-codegen: a shell script that keeps its arguments in
  // args.txt beside itself, then runs `body`.
  std::string standIn(const std::string &body) {
    const fs::path program = dir / "zqv codegen";
    std::ofstream out(program);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
        << body << "\n";
    out.close();
    fs::permissions(program, fs::perms::owner_all);
    return program.string();
  }
  std::string args() const {
    std::ifstream in(dir / "args.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

TEST_F(WorkspaceTest, ReadsTheReplyOfTheChild) {
  const std::string script = (dir / "m_workspace.m").string();
  CZQVCodeGen query(standIn("printf 'GlobalVars: a b\\r\\n\\r\\nLocalVars: k g1\\r\\n'"));
  TNames locals, globals;
  EXPECT_TRUE(query.extractVars(script, locals, globals));
  EXPECT_EQ(globals, (TNames{"a", "b"}));
  EXPECT_EQ(locals, (TNames{"k", "g1"}));
  // Exactly the two arguments, the path unchanged and nothing run from it.
  EXPECT_EQ(args(), "--extract-vars=1\n" + script + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(WorkspaceTest, FailedChildLeavesTheLists) {
  const TNames before{"old"};
  const struct {
    const char *body;
  } cases[] = {
      {"echo 'LocalVars: k'; exit 1"},
      {"echo 'LocalVars: k'; kill -9 $$"},
  };
  for (const auto &c : cases) {
    CZQVCodeGen query(standIn(c.body));
    TNames locals = before, globals = before;
    EXPECT_FALSE(query.extractVars("w.m", locals, globals)) << c.body;
    EXPECT_EQ(locals, before) << c.body;
    EXPECT_EQ(globals, before) << c.body;
  }
  TNames locals = before, globals;
  EXPECT_FALSE(CZQVCodeGen((dir / "missing").string()).extractVars("w.m", locals, globals));
  EXPECT_EQ(locals, before);
}

TEST_F(WorkspaceTest, ChildReadsNothingOfOurs) {
  // Standard input is /dev/null: read fails at once instead of waiting.
  CZQVCodeGen query(
      standIn("if read x; then echo 'LocalVars: input'; else echo 'LocalVars: none'; fi"));
  TNames locals, globals;
  EXPECT_TRUE(query.extractVars("w.m", locals, globals));
  EXPECT_EQ(locals, TNames{"none"});
}

TEST_F(WorkspaceTest, ScriptIsNeverAnOption) {
  CZQVCodeGen query(standIn("exit 0"));
  TNames locals, globals;
  EXPECT_TRUE(query.extractVars("-w.m", locals, globals));
  EXPECT_EQ(args(), "--extract-vars=1\n./-w.m\n");
}

TEST(WorkspaceReply, Lines) {
  const struct {
    const char *reply;
    bool ok;
    TNames locals, globals;
  } cases[] = {
      {"", true, {"old"}, {"old"}},
      {"LocalVars:\n", true, {}, {"old"}},
      // The first word holds the name too and goes.
      {"LocalVars:x y\n", true, {"y"}, {"old"}},
      {"LocalVars:  k   g1  \n\n\n", true, {"k", "g1"}, {"old"}},
      // A second line of a kind replaces the first; duplicates stay.
      {"LocalVars: a\nLocalVars: b b\n", true, {"b", "b"}, {"old"}},
      // Any other line ends the reading; earlier lines are kept.
      {"GlobalVars: g\nwarning: x\nLocalVars: k\n", false, {"old"}, {"g"}},
  };
  for (const auto &c : cases) {
    TNames locals{"old"}, globals{"old"};
    EXPECT_EQ(CZQVCodeGen::readReply(c.reply, locals, globals), c.ok) << c.reply;
    EXPECT_EQ(locals, c.locals) << c.reply;
    EXPECT_EQ(globals, c.globals) << c.reply;
  }
}

} // namespace
