// The few operating-system services of the bridge: library loading, the
// process search path, starting a program and waiting for it, and the
// system's error texts.
#pragma once

#include <string>
#include <vector>

namespace BridgePlatform {

struct SSystemError {
  int code = 0;
  std::string text;
};

// Loads a shared library with its symbols global, so that libraries loaded
// after it resolve against it. Null on failure, with the error in err.
void *LoadLibrary(const std::string &path, SSystemError &err);
void *FindSymbol(void *library, const char *name);

// Replaces the process variable PATH.
bool SetSearchPath(const std::string &value);

// Starts path with exactly these arguments (no shell) and waits for it.
// The child's exit status, or -1 when it could not be started or did not
// exit normally; err tells why.
int SpawnAndWait(const std::string &path, const std::vector<std::string> &args, SSystemError &err);

// Absolute path of the running executable, empty when unknown.
std::string OwnExecutable();
std::string CurrentDirectory();

// The system's text for an error code, empty when it has none.
std::string ErrorText(int code);
// "Windows Error: (<code>) <text>" as the bridge reports system failures.
std::string ErrorLine(const SSystemError &err);

} // namespace BridgePlatform
