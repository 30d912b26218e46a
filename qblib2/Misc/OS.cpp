#include "qblib2/Misc/OS.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <vector>

#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace OS {

const char *const s_LinuxFGColor[eColorCount] = {
    "\x1b[0;30m", "\x1b[0;31m", "\x1b[0;32m", "\x1b[0;33m", "\x1b[0;34m", "\x1b[0;35m",
    "\x1b[0;36m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;31m", "\x1b[1;32m", "\x1b[1;33m",
    "\x1b[1;34m", "\x1b[1;35m", "\x1b[1;36m", "\x1b[1;37m", "\x1b[0;39m"};

const char *const s_LinuxBGColor[eColorCount] = {
    "\x1b[40m", "\x1b[41m", "\x1b[42m", "\x1b[43m", "\x1b[44m", "\x1b[45m",
    "\x1b[46m", "\x1b[47m", "\x1b[40m", "\x1b[41m", "\x1b[42m", "\x1b[43m",
    "\x1b[44m", "\x1b[45m", "\x1b[46m", "\x1b[47m", "\x1b[49m"};

const char *const s_HTMLColor[eColorCount] = {
    "black",    "darkred", "darkgreen", "orange", "darkblue", "darkmagenta",
    "darkcyan", "gray",    "darkgray",  "red",    "green",    "yellow",
    "blue",     "magenta", "cyan",      "white",  ""};

namespace {
bool validColor(EConsoleColor c) { return c >= 0 && c < eColorCount; }

void writeSequence(const char *seq) {
  if (!isatty(fileno(stdout)))
    return;
  fputs(seq, stdout);
  fflush(stdout);
}
} // namespace

void SetConsoleFGColor(EConsoleColor c) {
  if (validColor(c))
    writeSequence(s_LinuxFGColor[c]);
}

void SetConsoleBGColor(EConsoleColor c) {
  if (validColor(c))
    writeSequence(s_LinuxBGColor[c]);
}

const char *GetConoleColorHTMLName(EConsoleColor c) { return validColor(c) ? s_HTMLColor[c] : ""; }

bool kbhit() {
  fd_set fds;
  FD_ZERO(&fds);
  FD_SET(STDIN_FILENO, &fds);
  struct timeval tv = {0, 0};
  return select(STDIN_FILENO + 1, &fds, nullptr, nullptr, &tv) > 0;
}

uint32_t GetTickCount(bool) { return static_cast<uint32_t>(GetuTickCount() / 1000); }

uint64_t GetuTickCount() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0)
    return 0;
  return uint64_t(tv.tv_sec) * 1000000 + uint64_t(tv.tv_usec);
}

void Sleep(unsigned ms) { usleep(static_cast<useconds_t>(uint32_t(ms) * 1000u)); }

} // namespace OS

CTimeMS CTimeMS::GetCurTime() { return CTimeMS(OS::GetuTickCount() / 1000); }

namespace {
bool localTime(uint64_t ms, struct tm &out) {
  time_t t = static_cast<time_t>(ms / 1000);
  return localtime_r(&t, &out) != nullptr;
}

// strftime reports 0 both for an empty result and for one that did not fit;
// a larger buffer tells them apart.
template <class T, class F> TQBString<T> formatTime(uint64_t ms, const T *format, F fn) {
  struct tm tmv;
  if (!format || !localTime(ms, tmv))
    return TQBString<T>();
  for (size_t size = 255; size <= 65536; size *= 4) {
    std::vector<T> buf(size);
    size_t n = fn(buf.data(), size, format, &tmv);
    if (n > 0 || size > 255)
      return TQBString<T>(buf.data(), n);
    if (!*format)
      break;
  }
  return TQBString<T>();
}
} // namespace

TQBString<char> CTimeMS::Format(const char *format) const {
  return formatTime<char>(m_Time, format, strftime);
}

TQBString<wchar_t> CTimeMS::Format(const wchar_t *format) const {
  return formatTime<wchar_t>(m_Time, format, wcsftime);
}

TQBString<char> CTimeMS::FormatA_Span(uint64_t elapsed, char parts) {
  static const struct {
    char bit;
    uint64_t seconds;
    const char *suffix;
  } units[] = {{0x10, 86400, "d "}, {0x08, 3600, "h "}, {0x04, 60, "m "}, {0x02, 1, "s "}};
  uint64_t rest = elapsed / 1000;
  TQBString<char> out;
  char num[32];
  for (const auto &u : units) {
    if (!(parts & u.bit))
      continue;
    // Larger selected units took theirs already; unselected ones fold down.
    uint64_t count = rest / u.seconds;
    rest -= count * u.seconds;
    snprintf(num, sizeof(num), "%llu", static_cast<unsigned long long>(count));
    out += num;
    out += u.suffix;
  }
  if (parts & 0x01) {
    snprintf(num, sizeof(num), "%llu", static_cast<unsigned long long>(elapsed % 1000));
    out += num;
    out += "ms";
  }
  return out;
}

TQBString<char> CTimeMS::FormatA_TimeSpan(char parts) const {
  uint64_t now = GetCurTime().Get();
  // A stored instant in the future counts as no time elapsed.
  return FormatA_Span(now > m_Time ? now - m_Time : 0, parts);
}

bool file_exists(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool mkdir_parent(const char *path) {
  if (!path || !*path)
    return false;
  if (file_exists(path))
    return true;
  std::string copy(path);
  size_t slash = copy.find_last_of('/');
  if (slash != std::string::npos) {
    std::string parent = copy.substr(0, slash);
    if (!parent.empty() && !mkdir_parent(parent.c_str()))
      return false;
  }
  errno = 0;
  if (mkdir(copy.c_str(), 0777) == 0)
    return true;
  return errno == EEXIST || errno == 0;
}

std::string getexepath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
  if (n <= 0 || size_t(n) >= sizeof(buf))
    return std::string();
  return std::string(buf, size_t(n));
}

unsigned long atoul(const char *s) { return s ? strtoul(s, nullptr, 10) : 0; }
