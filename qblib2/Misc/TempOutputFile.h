// An output file that appears under its name only when it is complete: it
// is written under a temporary name beside the target and renamed by
// commit(). A temporary file that was not committed is removed when the
// object ends, and also when the process ends through exit() (every error
// of the tools ends that way). A target that exists and is not a regular
// file (a device, a pipe) is written in place, as renaming over it would
// replace it.
#pragma once

#include <string>

class CTempOutputFile {
public:
  explicit CTempOutputFile(std::string target);
  CTempOutputFile(const CTempOutputFile &) = delete;
  CTempOutputFile &operator=(const CTempOutputFile &) = delete;
  ~CTempOutputFile();

  const std::string &target() const { return m_target; }
  const std::string &tempPath() const { return m_temp; }
  // Renames the temporary file to the target; false (temp removed) on failure.
  bool commit();

private:
  std::string m_target;
  std::string m_temp;
  bool m_done = false;
  bool m_direct = false;
};
