/*
 * Takes one invocation from its arguments to an exit status. The registry is walked before the
 * arguments are parsed, so a registry failure ends even a help call. The MATLAB folder comes from
 * the matlabdir option, else from the environment, else from the registered automation server, and
 * CBridgeRun does the rest.
 */
#include "tools/simbridge/BridgeProgram.h"

#include "tools/simbridge/BridgeExit.h"
#include "tools/simbridge/BridgeOptions.h"
#include "tools/simbridge/BridgeRun.h"
#include "tools/simbridge/MatlabDiscovery.h"

#include <exception>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

int Main(int argc, const char *const *argv, const SBridgeEnvironment &env, std::ostream &out,
         std::ostream &err) {
  const std::set<std::string> roots = MatlabDiscovery::CollectRoots(*env.registry, err);
  SBridgeOptions opts;
  // Must precede Apply, which overwrites the folder only when the option is given.
  if (env.matlabRoot)
    opts.matlabdir = env.matlabRoot;

  CBridgeCommandLine cmd;
  cmd.Parse(argc, argv);

  // The banner goes to the error stream, which keeps the output stream for results alone.
  if (!cmd.Has("quiet"))
    err << "Tolvane Simbridge (" << env.banner << ")\n" << std::endl;

  if (cmd.Has("help")) {
    cmd.PrintHelp(out, CBridgeCommandLine::ProgramStem(argc > 0 ? argv[0] : nullptr));
    out.flush();
    return 0;
  }
  if (cmd.Has("listdirs")) {
    for (const std::string &root : roots)
      out << root << "\n";
    out.flush();
    return 0;
  }

  cmd.Apply(opts);
  if (opts.matlabdir.empty())
    opts.matlabdir = MatlabDiscovery::AutoServerRoot(
        *env.registry, env.ownArch == 1 ? ERegView::View32 : ERegView::View64);
  if (opts.matlabdir.empty()) {
    err << "Error: Could not find Matlab Auto Server" << std::endl;
    err << "Please run 'matlab -regserver' from command line." << std::endl;
    return 1;
  }
  std::vector<std::string> args(argv, argv + argc);
  CBridgeRun run(opts, env.ownArch, out, err);
  return run.Run(args);
}

} // namespace

int BridgeMain(int argc, const char *const *argv, const SBridgeEnvironment &env, std::ostream &out,
               std::ostream &err) {
  // CBridgeExit is not a std::exception and its message is already out, so its handler adds no
  // text.
  try {
    return Main(argc, argv, env, out, err);
  } catch (const CBridgeExit &e) {
    return e.Status();
  } catch (const std::exception &e) {
    err << "Error: " << e.what() << std::endl;
    return 1;
  } catch (...) {
    err << "Error: unknown exception" << std::endl;
    return 1;
  }
}
