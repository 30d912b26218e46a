// Thin operating-system helpers: console colours, clocks, time stamps and
// small file-system functions (POSIX hosts).
#pragma once

#include <cstdint>
#include <string>

#include "qblib2/Types/QBString.h"

namespace OS {

enum EConsoleColor : int32_t {
  eBlack = 0,
  eDarkRed,
  eDarkGreen,
  eDarkYellow,
  eDarkBlue,
  eDarkMagenta,
  eDarkCyan,
  eGray,
  eDarkGray,
  eRed,
  eGreen,
  eYellow,
  eBlue,
  eMagenta,
  eCyan,
  eWhite,
  eDefault,
  eColorCount
};

extern const char *const s_LinuxFGColor[eColorCount];
extern const char *const s_LinuxBGColor[eColorCount];
extern const char *const s_HTMLColor[eColorCount];

// Write the colour's escape sequence to standard output, only when it is a
// terminal.
void SetConsoleFGColor(EConsoleColor c);
void SetConsoleBGColor(EConsoleColor c);
const char *GetConoleColorHTMLName(EConsoleColor c);

bool kbhit();
uint32_t GetTickCount(bool = false);
uint64_t GetuTickCount();
void Sleep(unsigned ms);

} // namespace OS

class CTimeMS {
public:
  CTimeMS() = default;
  explicit CTimeMS(uint64_t ms) : m_Time(ms) {}

  static CTimeMS GetCurTime();
  uint64_t Get() const { return m_Time; }
  operator uint64_t() const { return m_Time; }
  uint64_t GetUnix() const { return m_Time / 1000; }

  TQBString<char> Format(const char *format) const;
  TQBString<wchar_t> Format(const wchar_t *format) const;
  // Time elapsed since this instant; parts: 0x10 days, 0x08 hours,
  // 0x04 minutes, 0x02 seconds, 0x01 milliseconds.
  TQBString<char> FormatA_TimeSpan(char parts) const;
  // The same for an elapsed time given in milliseconds.
  static TQBString<char> FormatA_Span(uint64_t elapsedMs, char parts);

private:
  uint64_t m_Time = 0;
};

bool mkdir_parent(const char *path);
bool file_exists(const char *path);
std::string getexepath();
unsigned long atoul(const char *s);
