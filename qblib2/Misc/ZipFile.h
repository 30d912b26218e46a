// Read access to zip archives through an external unzip program. The
// program is started directly with an argument vector (no shell), with
// standard input from /dev/null; its exit status is checked.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "qblib2/Types/QBString.h"

class CZipFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CZipFile {
public:
  explicit CZipFile(std::filesystem::path program = "unzip") : m_Program(std::move(program)) {}

  // False when the path does not exist or the program cannot list it; the
  // object is then left unchanged.
  bool open(const std::string &path);
  // Refills the member list; false (list unchanged) when listing fails.
  bool GetFileList();
  bool hasFile(const std::string &name) const;
  // The member's bytes, exactly as stored. Throws CZipFileError when the
  // program cannot be run or reports a failure (no such member, damaged
  // archive).
  TQBString<char> extractFile(const std::string &name);
  // Extracts every member (overwriting) into the folder, or into the
  // current directory when it is empty. False when the program fails.
  [[nodiscard]] bool extractAll(const std::filesystem::path &folder);

  const std::vector<std::string> &getFileList() const { return m_Files; }
  const std::string &getArchive() const { return m_Archive; }
  const std::filesystem::path &getProgram() const { return m_Program; }

private:
  bool listArchive(const std::string &archive, std::vector<std::string> &out) const;

  std::filesystem::path m_Program;
  std::string m_Archive;
  std::vector<std::string> m_Files;
};
