#pragma once
// Helpers for tests that check our output with real external programs.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace zqvtest {

inline bool haveProgram(const std::string &name) {
  const std::string cmd = "command -v " + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A fresh folder for one test's files under the build tree.
inline std::string scratchDir(const std::string &name) {
  const std::string dir =
      std::string(ZQV_TEST_BINARY_DIR) + "/scratch-" + name + "-" + std::to_string(getpid());
  const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0)
    return {};
  return dir;
}

inline bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command line made by the test itself; its standard output
// lands in `out`. Returns the exit status (-1 when it could not run).
inline int run(const std::string &cmd, std::string *out = nullptr) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return -1;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    text.append(buf, n);
  const int st = pclose(p);
  if (out)
    *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

} // namespace zqvtest
