// Helpers for the file, zip and digest tests: scratch folders and running
// the system's own tools (md5sum, zip, iconv) for reference results.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace zqvtest {

inline std::string readBytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path &p, const std::string &bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Output of a shell command line written by the test itself.
inline std::string shellOutput(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
    out.append(buf, n);
  int st = pclose(p);
  if (status)
    *status = st;
  return out;
}

// Single-quoted for the shell (the test's own names contain no quote).
inline std::string sq(const std::string &s) { return "'" + s + "'"; }

class ScratchDir {
public:
  ScratchDir() {
    char tmpl[] = "/tmp/zqv-files-XXXXXX";
    char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    m_Path = d ? d : "/tmp";
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
  }
  const std::filesystem::path &path() const { return m_Path; }
  std::string operator/(const std::string &name) const { return (m_Path / name).string(); }

private:
  std::filesystem::path m_Path;
};

// Changes the working directory for the lifetime of the object.
class CurrentDir {
public:
  explicit CurrentDir(const std::filesystem::path &p) : m_Old(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CurrentDir() { std::filesystem::current_path(m_Old); }

private:
  std::filesystem::path m_Old;
};

inline std::string hexOf(const std::string &bytes) {
  static const char *d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty())
      out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

} // namespace zqvtest
