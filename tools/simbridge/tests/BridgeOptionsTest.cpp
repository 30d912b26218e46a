// The command line and the program entry up to the run, over a registry
// store the tests fill.
#include "tools/simbridge/BridgeOptions.h"
#include "tools/simbridge/BridgeProgram.h"
#include "tools/simbridge/tests/BridgeTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct SResult {
  int status;
  std::string out, err;
};

SResult RunBridge(std::vector<const char *> args, const CRegistryStore &store = CRegistryStore(),
                  const char *matlabRoot = nullptr) {
  args.insert(args.begin(), "/some/where/simbridge64");
  SBridgeEnvironment env;
  env.registry = &store;
  env.matlabRoot = matlabRoot;
  env.banner = "Jan  2 2026 03:04:05";
  std::ostringstream out, err;
  const int status = BridgeMain(int(args.size()), args.data(), env, out, err);
  return {status, out.str(), err.str()};
}

const char *const banner = "Tolvane Simbridge (Jan  2 2026 03:04:05)\n\n";

TEST(BridgeOptions, Help) {
  const SResult r = RunBridge({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  EXPECT_EQ(r.out.rfind("usage: simbridge64 [options] <input-file> <ouput-file>\n"
                        "usage: simbridge64 [options] --infile <input-file> --outfile "
                        "<output-file>\nGeneral options:\n",
                        0),
            0u)
      << r.out;
  for (const char *text : {"--help", "Show common command line options", "--quiet",
                           "Don't show program information at startup", "--listdirs",
                           "List MATLAB installation directories"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  // Hidden options stay hidden.
  EXPECT_EQ(r.out.find("--matlabdir"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  EXPECT_EQ(RunBridge({"--quiet", "--help"}).err, "");
}

TEST(BridgeOptions, ListDirsPrintsSortedRootsOnly) {
  CScratchDir d("listdirs");
  CRegistryStore store;
  const std::string b = d.Root("b"), a = d.Root("a");
  store.SetValue(ERegRoot::LocalMachine, ERegView::View64, "SOFTWARE\\MathWorks\\X", "r", b);
  store.SetValue(ERegRoot::LocalMachine, ERegView::View32, "SOFTWARE\\MathWorks\\Y", "r", a);
  store.SetValue(ERegRoot::LocalMachine, ERegView::View32, "SOFTWARE\\MathWorks\\Y", "s",
                 d.Path("c"));
  const SResult r = RunBridge({"--quiet", "--listdirs"}, store);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, a + "\n" + b + "\n");
  EXPECT_EQ(r.err, "");
  const SResult empty = RunBridge({"--listdirs"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST(BridgeOptions, CommandLineErrors) {
  struct {
    std::vector<const char *> args;
    const char *err;
  } cases[] = {
      {{"a.m", "b.txt", "c"},
       "Error: too many positional options have been specified on the "
       "command line\n"},
      {{"--bogus"}, "Error: unrecognised option '--bogus'\n"},
      {{"--infile"}, "Error: the required argument for option '--infile' is missing\n"},
      {{"--quiet"}, "Error: the option '--infile' is required but missing\n"},
  };
  for (const auto &c : cases) {
    const SResult r = RunBridge(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(BridgeOptions, NoRootAndNoServer) {
  const SResult r = RunBridge({"--quiet", "x.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Could not find Matlab Auto Server\n"
                   "Please run 'matlab -regserver' from command line.\n");
}

TEST(BridgeOptions, RootChoice) {
  CScratchDir d("rootchoice");
  CRegistryStore store;
  const std::string server = d.Root("server");
  store.SetValue(ERegRoot::ClassesRoot, ERegView::View64, "MATLAB.AutoServer\\CLSID", "", "{c}");
  store.SetValue(ERegRoot::ClassesRoot, ERegView::View64, "CLSID\\{c}\\LocalServer32", "",
                 server + "/bin/win64\\MATLAB.exe");
  // The server's root has no engine library.
  EXPECT_EQ(RunBridge({"--quiet", "x.m"}, store).err, "Error: Cannot detect Matlab architecture\n");
  // MATLAB_ROOT wins over the server, the option over MATLAB_ROOT.
  EXPECT_EQ(RunBridge({"--quiet", "x.m"}, store, "/env").err,
            "Error: Invalid matlab directory (\"/env\")\n");
  EXPECT_EQ(RunBridge({"--quiet", "--matlabdir", "/opt", "x.m"}, store, server.c_str()).err,
            "Error: Invalid matlab directory (\"/opt\")\n");
  EXPECT_EQ(RunBridge({"--quiet", "--matlabdir=/a\"b&c", "x.m"}).err,
            "Error: Invalid matlab directory (\"/a&\"b&&c\")\n");
  const SResult r = RunBridge({"x.m"}, store, "/env");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(banner) + "Error: Invalid matlab directory (\"/env\")\n");
}

TEST(BridgeOptions, SettledValues) {
  CScratchDir d("values");
  const std::string model = d.File("m.slx");
  CBridgeCommandLine cmd;
  const char *argv[] = {"simbridge", "--simulink", model.c_str(), "log.txt"};
  cmd.Parse(4, argv);
  SBridgeOptions opts;
  opts.matlabdir = "/from/env";
  cmd.Apply(opts);
  EXPECT_EQ(opts.infile, model);
  EXPECT_EQ(opts.outfile, "log.txt");
  EXPECT_TRUE(opts.simulink);
  EXPECT_EQ(opts.matlabdir, "/from/env");
  EXPECT_EQ(opts.workspace, ""); // no m_workspace.m yet

  const std::string ws = d.File("m_workspace.m", "a = 1;");
  CBridgeCommandLine again;
  const char *argv2[] = {"simbridge", "--infile", model.c_str(), "--simulink"};
  again.Parse(4, argv2);
  again.Apply(opts);
  EXPECT_EQ(opts.workspace, ws);
  EXPECT_EQ(opts.outfile, "log.txt"); // not given: left as it was

  d.Dir("n_workspace.m"); // a folder is no workspace script
  EXPECT_EQ(CBridgeCommandLine::WorkspaceScript(d.Path("n.slx")), "");
  EXPECT_EQ(CBridgeCommandLine::ProgramStem("/usr/bin/simbridge64.exe"), "simbridge64");
  EXPECT_EQ(CBridgeCommandLine::ProgramStem("simbridge"), "simbridge");
}

} // namespace
