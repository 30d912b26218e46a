// One run of the bridge: the checks of the MATLAB root, the hand-over to
// the other build when the installation has the other architecture, and
// the engine dialogue.
#pragma once

#include "tools/simbridge/BridgeOptions.h"

#include <iosfwd>
#include <string>
#include <vector>

class CBridgeRun {
public:
  // ownArch: 1 for the 32-bit build, 2 for the 64-bit build.
  CBridgeRun(const SBridgeOptions &opts, int ownArch, std::ostream &out, std::ostream &err);

  // args are the program's arguments, argument 0 included. The exit
  // status; failures before the engine starts throw CBridgeExit.
  int Run(const std::vector<std::string> &args);

  // 1 when bin/win32 holds the engine library, else 2 when bin/win64 does,
  // else 0.
  static int Architecture(const std::string &root);
  static std::string LibraryFolder(const std::string &root, int arch);
  static const char *ExecutableName(int arch);

  // Size of the engine's output buffer.
  static constexpr int bufferSize = 0x8000000;

private:
  int RunOtherBuild(int arch, const std::vector<std::string> &args);
  void CheckEngineTexts(const std::string &cwd);
  int RunEngine();
  void *LoadEngineLibrary(const std::string &folder, const char *name);
  void *EngineFunction(void *library, const char *name);

  const SBridgeOptions &m_Opts;
  int m_OwnArch;
  std::ostream &m_Out;
  std::ostream &m_Err;
};
