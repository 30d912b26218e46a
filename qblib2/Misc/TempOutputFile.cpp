#include "qblib2/Misc/TempOutputFile.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::set<std::string> &pendingFiles() {
  static std::set<std::string> *files = new std::set<std::string>; // outlives exit handlers
  return *files;
}

void removePending() {
  for (const auto &p : pendingFiles())
    std::remove(p.c_str());
  pendingFiles().clear();
}

} // namespace

CTempOutputFile::CTempOutputFile(std::string target) : m_target(std::move(target)) {
  struct stat st;
  if (::stat(m_target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    m_temp = m_target;
    m_direct = true;
    return;
  }
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(removePending); });
  static unsigned counter = 0;
  m_temp = m_target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  pendingFiles().insert(m_temp);
}

CTempOutputFile::~CTempOutputFile() {
  if (m_direct)
    return;
  if (!m_done)
    std::remove(m_temp.c_str());
  pendingFiles().erase(m_temp);
}

bool CTempOutputFile::commit() {
  m_done = true;
  if (m_direct)
    return true;
  pendingFiles().erase(m_temp);
  if (std::rename(m_temp.c_str(), m_target.c_str()) == 0)
    return true;
  std::remove(m_temp.c_str());
  return false;
}
