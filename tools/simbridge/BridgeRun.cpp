/*
 * Checks the chosen installation, then either starts the sibling executable of the matching
 * architecture or drives the engine in this process. RunEngine vets the texts, loads the
 * libraries, opens the engine and sends three evaluations, whose last output decides between
 * success and failure. Refusals before the engine opens are mostly thrown as CBridgeExit after
 * their message is written, while later ones are returned as a status. The output buffer is one
 * static array, shared by all runs in the process.
 */
#include "tools/simbridge/BridgeRun.h"

#include "tools/simbridge/BridgeExit.h"
#include "tools/simbridge/BridgePlatform.h"
#include "tools/simbridge/EngineApi.h"
#include "tools/simbridge/EngineDialogue.h"
#include "tools/simbridge/MatlabDiscovery.h"

#include <boost/filesystem.hpp>
#include <boost/io/quoted.hpp>

#include <cstdio>
#include <ostream>

namespace fs = boost::filesystem;

namespace {

// The engine fills it at every evaluation; zero-initialised, so it always
// holds a terminated text.
char s_Output[CBridgeRun::bufferSize];

} // namespace

// The options and both streams are held by reference and must outlive this object.
CBridgeRun::CBridgeRun(const SBridgeOptions &opts, int ownArch, std::ostream &out,
                       std::ostream &err)
    : m_Opts(opts), m_OwnArch(ownArch), m_Out(out), m_Err(err) {}

// The 32-bit folder is tested first, so an installation holding both libraries counts as 1.
int CBridgeRun::Architecture(const std::string &root) {
  boost::system::error_code ec;
  if (fs::is_regular_file(fs::path(LibraryFolder(root, 1)) / "libeng.dll", ec))
    return 1;
  if (fs::is_regular_file(fs::path(LibraryFolder(root, 2)) / "libeng.dll", ec))
    return 2;
  return 0;
}

std::string CBridgeRun::LibraryFolder(const std::string &root, int arch) {
  return (fs::path(root) / "bin" / (arch == 1 ? "win32" : "win64")).string();
}

const char *CBridgeRun::ExecutableName(int arch) { return arch == 1 ? "simbridge" : "simbridge64"; }

int CBridgeRun::Run(const std::vector<std::string> &args) {
  if (!MatlabDiscovery::IsMatlabRoot(m_Opts.matlabdir)) {
    m_Err << "Error: Invalid matlab directory (" << boost::io::quoted(m_Opts.matlabdir, '&', '"')
          << ")" << std::endl;
    throw CBridgeExit(1);
  }
  const int arch = Architecture(m_Opts.matlabdir);
  if (arch == 0) {
    m_Err << "Error: Cannot detect Matlab architecture" << std::endl;
    throw CBridgeExit(1);
  }
  // A process cannot load libraries of the other word size. For example, a 64-bit build (2) that
  // finds only bin/win32/libeng.dll gets arch 1 and starts simbridge instead.
  if (arch != m_OwnArch)
    return RunOtherBuild(arch, args);
  return RunEngine();
}

int CBridgeRun::RunOtherBuild(int arch, const std::vector<std::string> &args) {
  // The running executable's folder, not argument 0's: a program started
  // through PATH has no folder in argument 0, and the working folder must
  // not supply the program.
  const fs::path own(BridgePlatform::OwnExecutable());
  // An unknown executable path is empty, hence not absolute, and is caught here too.
  if (!own.is_absolute()) {
    m_Err << "Error: Cannot find the folder of the running program" << std::endl;
    return -1;
  }
  const std::string path = (own.parent_path() / ExecutableName(arch)).string();
  // The child receives the same arguments and settles its options again by itself; only argument 0
  // changes, to name the program actually started.
  std::vector<std::string> childArgs = args;
  if (childArgs.empty())
    childArgs.push_back(path);
  else
    childArgs[0] = path;
  // SpawnAndWait flushes only the stdio streams, so these two are flushed here to keep the output
  // in order.
  m_Out.flush();
  m_Err.flush();
  BridgePlatform::SSystemError error;
  const int status = BridgePlatform::SpawnAndWait(path, childArgs, error);
  // Negative means there is no exit status to pass on. A child that ran and ended with, say, 1 has
  // reported for itself, so nothing is added.
  if (status < 0) {
    m_Err << "Error: Cannot run " << path << std::endl;
    m_Err << BridgePlatform::ErrorLine(error) << std::endl;
  }
  return status;
}

// Called before any library is loaded, so a refused text never reaches the engine. The lambda
// throws, which means that each later check runs only when the earlier ones passed. The output
// file is not checked because it appears in no command.
void CBridgeRun::CheckEngineTexts(const std::string &cwd) {
  auto refuse = [&](const char *what, const std::string &text, const std::string &why) {
    m_Err << "Error: The " << what << " " << boost::io::quoted(text, '&', '"')
          << " cannot be passed to MATLAB: " << why << std::endl;
    throw CBridgeExit(1);
  };
  std::string why = EngineDialogue::QuotedProblem(cwd);
  if (!why.empty())
    refuse("working directory", cwd, why);
  // The position of a text in the command decides its check. A model name stands inside quotes and
  // may contain spaces, so "my model" passes; a script follows a bare "run ", where "my script.m"
  // is refused.
  if (m_Opts.simulink) {
    why = EngineDialogue::QuotedProblem(m_Opts.infile);
    if (!why.empty())
      refuse("model name", m_Opts.infile, why);
    if (!m_Opts.workspace.empty()) {
      why = EngineDialogue::RunArgumentProblem(m_Opts.workspace);
      if (!why.empty())
        refuse("workspace script", m_Opts.workspace, why);
    }
  } else {
    why = EngineDialogue::RunArgumentProblem(m_Opts.infile);
    if (!why.empty())
      refuse("input file", m_Opts.infile, why);
  }
}

// Returns a usable handle or throws, so callers need no null test. The library stays loaded until
// the process ends.
void *CBridgeRun::LoadEngineLibrary(const std::string &folder, const char *name) {
  const std::string path = (fs::path(folder) / name).string();
  BridgePlatform::SSystemError error;
  void *lib = BridgePlatform::LoadLibrary(path, error);
  if (!lib) {
    m_Err << "Error: Cannot open library " << path << std::endl;
    m_Err << BridgePlatform::ErrorLine(error) << std::endl;
    throw CBridgeExit(1);
  }
  return lib;
}

void *CBridgeRun::EngineFunction(void *lib, const char *name) {
  void *fn = BridgePlatform::FindSymbol(lib, name);
  if (!fn) {
    m_Err << "Error: Cannot find function " << name << " in dll" << std::endl;
    throw CBridgeExit(1);
  }
  return fn;
}

int CBridgeRun::RunEngine() {
  const std::string cwd = BridgePlatform::CurrentDirectory();
  CheckEngineTexts(cwd);

  const std::string folder = LibraryFolder(m_Opts.matlabdir, m_OwnArch);
  // Set before the engine opens, since programs started from this process inherit its environment.
  BridgePlatform::SetSearchPath(folder);
  // The order matters: libmx is loaded with global symbols first, so that libeng can resolve
  // against it.
  LoadEngineLibrary(folder, "libmx.dll");
  void *eng = LoadEngineLibrary(folder, "libeng.dll");
  auto engOpen = reinterpret_cast<FnEngOpen>(EngineFunction(eng, "engOpen"));
  auto engEvalString = reinterpret_cast<FnEngEvalString>(EngineFunction(eng, "engEvalString"));
  auto engOutputBuffer =
      reinterpret_cast<FnEngOutputBuffer>(EngineFunction(eng, "engOutputBuffer"));

  Engine *engine = engOpen("");
  if (!engine) {
    m_Err << "Can't start MATLAB engine\n"
          << "Please run 'matlab -regserver' from command line.\n"
          << "Used directory: " << m_Opts.matlabdir << "\n";
    m_Err.flush();
    return 1;
  }
  // The buffer has to be registered before the evaluations whose output is wanted.
  engOutputBuffer(engine, s_Output, bufferSize);
  engEvalString(engine, EngineDialogue::prologue);
  engEvalString(engine, EngineDialogue::ChangeDirectory(cwd).c_str());
  // All run commands travel in one evaluation. The buffer is refilled each time, so the script's
  // output and the closing marker must come from the same call to be judged together.
  engEvalString(engine, EngineDialogue::RunCommands(m_Opts).c_str());
  // A buffer filled to the brim may lack its terminating zero.
  s_Output[bufferSize - 1] = 0;

  std::string text;
  // On failure the whole raw output, with the engine's own messages, goes to the error stream, and
  // an existing output file is left untouched.
  if (!EngineDialogue::Succeeded(s_Output, text)) {
    m_Err << s_Output;
    m_Err.flush();
    return 1;
  }
  if (m_Opts.outfile.empty()) {
    m_Out << text;
    m_Out.flush();
    return 0;
  }
  FILE *f = std::fopen(m_Opts.outfile.c_str(), "w");
  if (!f) {
    m_Err << "Failed to open file " << m_Opts.outfile << "\n";
    m_Err.flush();
    return 1;
  }
  const bool written = std::fputs(text.c_str(), f) >= 0;
  // Buffered data may reach the disk only at fclose, so a full disk can show up here first.
  // Calling fclose on the left of the test closes the file even when fputs failed.
  if (std::fclose(f) != 0 || !written) {
    // No half-written log is left behind as if it were the whole output.
    std::remove(m_Opts.outfile.c_str());
    m_Err << "Failed to write file " << m_Opts.outfile << "\n";
    m_Err.flush();
    return 1;
  }
  return 0;
}
