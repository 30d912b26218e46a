// The texts sent to the engine, the marker test and the architecture of an
// installation root.
#include "tools/simbridge/BridgeRun.h"
#include "tools/simbridge/EngineDialogue.h"
#include "tools/simbridge/tests/BridgeTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineDialogue, QuotesAreDoubled) {
  EXPECT_EQ(EngineDialogue::Quote("it's 'x'"), "it''s ''x''");
  EXPECT_EQ(EngineDialogue::ChangeDirectory("/tmp/o'dir"), "cd('/tmp/o''dir');");
  EXPECT_EQ(EngineDialogue::QuotedProblem("/tmp/o'dir; x, y"), "");
  EXPECT_NE(EngineDialogue::QuotedProblem("a\nb"), "");
  EXPECT_NE(EngineDialogue::QuotedProblem("a\rb"), "");
}

TEST(EngineDialogue, RunArgumentTable) {
  for (const char *ok :
       {"ok.m", "/abs/dir/x_1.m", "a-b+c(d)[e]{f}=g&h|i~j$k@l.m", "..\\up.m", "../up.m"})
    EXPECT_EQ(EngineDialogue::RunArgumentProblem(ok), "") << ok;
  for (const char *bad : {"it's.m", "a;b.m", "a,b.m", "a\rb.m", "a\nb.m", "a b.m", "a\tb.m",
                          "a%b.m", "a#b.m", "a\"b.m", "a...b.m", ""})
    EXPECT_NE(EngineDialogue::RunArgumentProblem(bad), "") << bad;
}

TEST(EngineDialogue, ScriptCommands) {
  SBridgeOptions opts;
  opts.infile = "dir/ok.m";
  EXPECT_EQ(EngineDialogue::RunCommands(opts), "run dir/ok.m;\ndisp('--OK--');\n");
}

TEST(EngineDialogue, ModelCommandsWithAndWithoutWorkspace) {
  SBridgeOptions opts;
  opts.simulink = true;
  opts.infile = "o'model.slx";
  EXPECT_EQ(EngineDialogue::RunCommands(opts), "close_system('o''model.slx', 0);\n"
                                               "load_system('o''model.slx');\n"
                                               "sim('o''model.slx');\n"
                                               "disp('--OK--');\n"
                                               "close_system('o''model.slx');\n");
  opts.workspace = "/m/o_workspace.m";
  EXPECT_EQ(EngineDialogue::RunCommands(opts), "close_system('o''model.slx', 0);\n"
                                               "load_system('o''model.slx');\n"
                                               "run /m/o_workspace.m;\n"
                                               "sim('o''model.slx');\n"
                                               "disp('--OK--');\n"
                                               "close_system('o''model.slx');\n");
}

TEST(EngineDialogue, MarkerTable) {
  struct {
    const char *output;
    bool ok;
    const char *text;
  } cases[] = {
      {"42\n--OK--\n", true, "42\n"}, {"--OK--\n", true, ""},
      {"x--OK--\n", true, "x"}, // output without its own line end
      {"--OK--", false, ""},    // shorter than seven characters
      {"--OK-\n", false, ""},         {"", false, ""},
      {"--OK--\nbye\n", false, ""},  // output after the marker
      {"42\n--OK--\r\n", false, ""}, // the last character is the line end alone
      {"--OK--\n\n", false, ""},
  };
  for (const auto &c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(EngineDialogue::Succeeded(c.output, text), c.ok) << c.output;
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(EngineDialogue, ArchitectureTable) {
  CScratchDir d("arch");
  d.File("w32/bin/win32/libeng.dll");
  d.File("w64/bin/win64/libeng.dll");
  d.File("both/bin/win32/libeng.dll");
  d.File("both/bin/win64/libeng.dll");
  d.Dir("dir/bin/win64/libeng.dll");
  d.File("mxonly/bin/win64/libmx.dll");
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("w32")), 1);
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("w64")), 2);
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("both")), 1);
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("dir")), 0);
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("mxonly")), 0);
  EXPECT_EQ(CBridgeRun::Architecture(d.Path("none")), 0);
  EXPECT_STREQ(CBridgeRun::ExecutableName(1), "simbridge");
  EXPECT_STREQ(CBridgeRun::ExecutableName(2), "simbridge64");
}

} // namespace
