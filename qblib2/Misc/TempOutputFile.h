// An output file that appears under its name only when it is complete: it
// is written under a short temporary name beside the target and renamed by
// commit(). A temporary file that was not committed is removed when the
// object ends, when the process ends through exit() (the tools end that
// way on every error) and on SIGINT, SIGTERM and SIGHUP, after which
// the process ends with the signal's status.
//
// A target that exists and is not a regular file (a device, a pipe) is
// written in place, as renaming over it would replace it. A symbolic link is
// written through: the file it names is replaced, the link stays. A target
// that the user may not write is refused, as cp would refuse it.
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
  // False when the target may not be written (a read-only file); the
  // temporary file is then not to be made.
  bool writable() const { return m_writable; }
  // Renames the temporary file to the target; false (temp removed) on failure.
  bool commit();

private:
  std::string m_target;
  std::string m_final; // the file that is replaced: the target, or what its link names
  std::string m_temp;
  bool m_done = false;
  bool m_direct = false;
  bool m_writable = true;
};
