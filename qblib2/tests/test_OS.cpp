/*
 * Tests the platform helpers: colour codes, time spans and time stamps, tick counters, directory
 * creation, the program path and number parsing. Several tests change state that belongs to the
 * whole process, namely standard output, the TZ variable and the current directory, so each change
 * is confined to its test. Clock checks allow a margin, since time passes between two readings.
 */
#include "qblib2/Misc/OS.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"

using namespace zqvtest;
namespace fs = std::filesystem;

TEST(OS, ColourTables) {
  EXPECT_STREQ(OS::s_LinuxFGColor[OS::eBlack], "\x1b[0;30m");
  EXPECT_STREQ(OS::s_LinuxFGColor[OS::eDarkYellow], "\x1b[0;33m");
  EXPECT_STREQ(OS::s_LinuxFGColor[OS::eDarkGray], "\x1b[1;30m");
  EXPECT_STREQ(OS::s_LinuxFGColor[OS::eWhite], "\x1b[1;37m");
  EXPECT_STREQ(OS::s_LinuxFGColor[OS::eDefault], "\x1b[0;39m");
  EXPECT_STREQ(OS::s_LinuxBGColor[OS::eRed], "\x1b[41m");
  EXPECT_STREQ(OS::s_LinuxBGColor[OS::eDefault], "\x1b[49m");
  EXPECT_STREQ(OS::GetConoleColorHTMLName(OS::eDarkYellow), "orange");
  EXPECT_STREQ(OS::GetConoleColorHTMLName(OS::eDarkGray), "darkgray");
  EXPECT_STREQ(OS::GetConoleColorHTMLName(OS::eDefault), "");
  EXPECT_EQ(OS::eDefault, 16);
}

TEST(OS, ColoursNotWrittenWhenOutputIsAFile) {
  ScratchDir dir;
  std::string path = dir / "out";
  // Text already buffered must go out before the descriptor is swapped, or it would land in the
  // file and fail the test.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  OS::SetConsoleFGColor(OS::eRed);
  OS::SetConsoleBGColor(OS::eBlue);
  // Flushing before the descriptor is restored sends any buffered colour code into the file, where
  // the check can see it.
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(readBytes(path), "");
}

TEST(OS, TimeSpans) {
  // The mask picks the units: 0x10 days, 0x08 hours, 0x04 minutes, 0x02 seconds, 0x01
  // milliseconds. A unit left out passes its amount to the next smaller one chosen: 1 h 2 min
  // 3.004 s with mask 0x16 gives 62m 3s, and the 4 ms are dropped.
  const uint64_t day = 86400000;
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span(day, 0x1F)), "1d 0h 0m 0s 0ms");
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span((36 * 3600 + 30 * 60) * 1000ull, 0x0C)), "36h 30m ");
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span(90000, 0x02)), "90s ");
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span(90123, 0x03)), "90s 123ms");
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span(day + 3723004, 0x16)), "1d 62m 3s ");
  EXPECT_EQ(std::string(CTimeMS::FormatA_Span(5000, 0)), "");

  CTimeMS ninetyAgo(CTimeMS::GetCurTime().Get() - 90000);
  std::string span = ninetyAgo.FormatA_TimeSpan(0x02);
  EXPECT_TRUE(span == "90s " || span == "91s ") << span;
  CTimeMS future(CTimeMS::GetCurTime().Get() + 100000);
  // A time still ahead counts as a span of zero instead of wrapping to a huge unsigned number.
  EXPECT_EQ(std::string(future.FormatA_TimeSpan(0x03)), "0s 0ms");
}

TEST(OS, TimeStamps) {
  const char *oldTz = getenv("TZ");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  CTimeMS t(1700000000123ull);
  EXPECT_EQ(t.GetUnix(), 1700000000u);
  EXPECT_EQ(std::string(t.Format("%Y-%m-%d %H:%M:%S")), "2023-11-14 22:13:20");
  EXPECT_EQ(std::wstring(t.Format(L"%Y/%m/%d")), L"2023/11/14");
  std::string longFmt(300, 'x');
  EXPECT_EQ(std::string(t.Format((longFmt + "%Y").c_str())), longFmt + "2023");
  EXPECT_EQ(std::string(t.Format("")), "");
  // A TZ that was not set is removed again, since an empty TZ is a different setting for tzset.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  uint64_t before = uint64_t(time(nullptr)) * 1000;
  uint64_t now = CTimeMS::GetCurTime().Get();
  EXPECT_GE(now + 1000, before);
  EXPECT_LE(now, before + 2000);
  uint32_t tick = OS::GetTickCount();
  // The difference is cut to 32 bits as well, so it stays right when the counter wraps: from
  // 0xFFFFFFF0 to 0x10 is 0x20.
  EXPECT_LE(uint32_t(uint32_t(CTimeMS::GetCurTime().Get()) - tick),
            1000u); // the same clock, cut to 32 bits
  uint64_t u0 = OS::GetuTickCount();
  OS::Sleep(20);
  // Sleep takes milliseconds and this counter runs in microseconds, so 20 becomes 20000.
  EXPECT_GE(OS::GetuTickCount() - u0, 20000u);
}

TEST(OS, FileHelpers) {
  ScratchDir dir;
  std::string deep = dir / "a/b/c";
  EXPECT_FALSE(file_exists(deep.c_str()));
  EXPECT_TRUE(mkdir_parent(deep.c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(mkdir_parent((dir / "x/y/").c_str()));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  writeBytes(dir / "plain", "p");
  EXPECT_TRUE(mkdir_parent((dir / "plain").c_str())); // exists, of any kind
  EXPECT_FALSE(mkdir_parent((dir / "plain/sub").c_str()));
  EXPECT_TRUE(file_exists((dir / "plain").c_str()));
  EXPECT_FALSE(file_exists((dir / "nothing").c_str()));
  {
    CurrentDir cd(dir.path());
    EXPECT_TRUE(mkdir_parent("rel/dir"));
    EXPECT_TRUE(fs::is_directory("rel/dir"));
  }

  std::string exe = getexepath();
  // The shell runs as a process of its own, so the path names this process by its id; /proc/self
  // would lead to another program.
  std::string ref = shellOutput("readlink -f /proc/" + std::to_string(getpid()) + "/exe");
  if (!ref.empty() && ref.back() == '\n')
    ref.pop_back();
  EXPECT_EQ(exe, ref);
  EXPECT_TRUE(fs::path(exe).is_absolute());

  EXPECT_EQ(atoul("  42abc"), 42ul);
  EXPECT_EQ(atoul("x"), 0ul);
  EXPECT_EQ(atoul("+7"), 7ul);
  EXPECT_EQ(atoul("18446744073709551615"), 18446744073709551615ul);
}
