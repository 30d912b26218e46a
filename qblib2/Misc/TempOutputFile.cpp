#include "qblib2/Misc/TempOutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The temporary names still to be removed. Changed only while the signals
// below are blocked, so the handler always sees a consistent list.
std::vector<std::string> &pendingFiles() {
  static auto *files = new std::vector<std::string>; // outlives exit handlers
  return *files;
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

class CBlockSignals {
public:
  CBlockSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals)
      sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &m_old);
  }
  ~CBlockSignals() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

private:
  sigset_t m_old;
};

void removePending() {
  CBlockSignals block;
  for (const auto &p : pendingFiles())
    ::unlink(p.c_str());
  pendingFiles().clear();
}

extern "C" void onSignal(int sig) {
  // Only unlink, signal and raise here: all async-signal-safe.
  for (const auto &p : pendingFiles())
    ::unlink(p.c_str());
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
  pendingFiles(); // made before any handler can look at it
  std::atexit(removePending);
  for (int s : kSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue; // started to ignore it (nohup): keep that
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigfillset(&sa.sa_mask);
    sigaction(s, &sa, nullptr);
  }
}

void addPending(const std::string &p) {
  CBlockSignals block;
  pendingFiles().push_back(p);
}

void dropPending(const std::string &p) {
  CBlockSignals block;
  auto &files = pendingFiles();
  for (std::size_t i = files.size(); i-- > 0;)
    if (files[i] == p) {
      files.erase(files.begin() + long(i));
      break;
    }
}

// The file a chain of symbolic links ends at (the path itself when it is
// no link); a dangling link gives the path it names.
std::string resolveLinks(const std::string &path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return p;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n < 0)
      return p;
    std::string to(buf.data(), std::size_t(n));
    std::size_t slash = p.rfind('/');
    p = to[0] == '/' || slash == std::string::npos ? to : p.substr(0, slash + 1) + to;
  }
  return p;
}

} // namespace

CTempOutputFile::CTempOutputFile(std::string target)
    : m_target(std::move(target)), m_final(resolveLinks(m_target)) {
  struct stat st;
  if (::stat(m_final.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    m_temp = m_target;
    m_direct = true;
    return;
  }
  if (::access(m_final.c_str(), F_OK) == 0 && ::access(m_final.c_str(), W_OK) != 0) {
    m_writable = false;
    m_done = true;
    return;
  }
  static std::once_flag once;
  std::call_once(once, installHandlers);
  static unsigned counter = 0;
  // Short whatever the target's length: a target name of up to the system's
  // limit must leave room for it. The first characters of the name stay
  // recognisable.
  const std::size_t slash = m_final.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : m_final.substr(0, slash + 1);
  const std::string base = m_final.substr(dir.size()).substr(0, 16);
  m_temp = dir + base + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  addPending(m_temp);
}

CTempOutputFile::~CTempOutputFile() {
  if (m_direct || !m_writable)
    return;
  if (!m_done)
    ::unlink(m_temp.c_str());
  dropPending(m_temp);
}

bool CTempOutputFile::commit() {
  if (!m_writable)
    return false;
  m_done = true;
  if (m_direct)
    return true;
  dropPending(m_temp);
  // A file that is replaced keeps its permissions, as when it is written.
  struct stat st;
  if (::stat(m_final.c_str(), &st) == 0)
    ::chmod(m_temp.c_str(), st.st_mode & 07777);
  if (std::rename(m_temp.c_str(), m_final.c_str()) == 0)
    return true;
  ::unlink(m_temp.c_str());
  return false;
}
