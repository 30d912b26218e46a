// A scratch folder per test with helpers to lay out MATLAB roots in it.
#pragma once

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>
#include <unistd.h>

class CScratchDir {
public:
  explicit CScratchDir(const std::string &name)
      : m_Path(boost::filesystem::path(ZQV_TEST_BINARY_DIR) /
               ("simbridge_" + name + "_" + std::to_string(getpid()))) {
    boost::filesystem::remove_all(m_Path);
    boost::filesystem::create_directories(m_Path);
  }
  ~CScratchDir() {
    boost::system::error_code ec;
    boost::filesystem::remove_all(m_Path, ec);
  }
  std::string Path(const std::string &rel = "") const {
    return rel.empty() ? m_Path.string() : (m_Path / rel).string();
  }
  // Creates the file (and its folders) with some content.
  std::string File(const std::string &rel, const std::string &content = "x") const {
    const boost::filesystem::path p = m_Path / rel;
    boost::filesystem::create_directories(p.parent_path());
    std::ofstream(p.string()) << content;
    return p.string();
  }
  std::string Dir(const std::string &rel) const {
    boost::filesystem::create_directories(m_Path / rel);
    return (m_Path / rel).string();
  }
  // A MATLAB root: bin/matlab.exe under it.
  std::string Root(const std::string &rel) const {
    File(rel + "/bin/matlab.exe");
    return Path(rel);
  }

private:
  boost::filesystem::path m_Path;
};
