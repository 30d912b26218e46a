// Format keeps one process-wide size per character type, so every test
// that grows it runs in a child process and leaves this one untouched.
#include "qblib2/Types/QBString.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>
#include <string>

namespace {

typedef TQBString<char> S;
typedef TQBString<wchar_t> WS;

#define CHECK_OR_EXIT(cond, code)                                                                  \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      std::_Exit(code);                                                                            \
  } while (0)

TEST(QBStringFormat, ReplacesContent) {
  S s("previous");
  EXPECT_EQ("5", s.Format("%d", 5));
  EXPECT_EQ("a-1.50-x", s.Format("%s-%.2f-%c", "a", 1.5, 'x'));
  // The string itself may be an argument.
  s = "abc";
  EXPECT_EQ("abc-abc", s.Format("%s-%s", s.c_str(), s.c_str()));
  WS w(L"previous");
  EXPECT_EQ(L"5 ab \u20AC", w.Format(L"%d %ls %lc", 5, L"ab", wchar_t(0x20AC)));
}

TEST(QBStringFormat, ZeroCharacterEndsText) {
  S s("x");
  EXPECT_EQ("", s.Format("%c", 0));
  EXPECT_EQ("ab", s.Format("ab%ccd", 0));
  WS w(L"x");
  EXPECT_EQ(L"", w.Format(L"%lc", wchar_t(0)));
}

TEST(QBStringFormat, NarrowSizeGrowsToFit) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(S::GetFormatSize() == 1024, 2);
        S s;
        s.Format("%s", std::string(1023, 'a').c_str());
        CHECK_OR_EXIT(s == std::string(1023, 'a'), 3);
        CHECK_OR_EXIT(S::GetFormatSize() == 1024, 4);
        s.Format("%s", std::string(1024, 'b').c_str());
        CHECK_OR_EXIT(s == std::string(1024, 'b'), 5);
        CHECK_OR_EXIT(S::GetFormatSize() == 1025, 6);
        s.Format("%d", 7);
        CHECK_OR_EXIT(s == "7" && S::GetFormatSize() == 1025, 7);
        // The wide size is separate.
        CHECK_OR_EXIT(WS::GetFormatSize() == 1024, 8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QBStringFormat, WideSizeDoubles) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(WS::GetFormatSize() == 1024, 2);
        WS w;
        std::wstring text(3000, L'w');
        w.Format(L"%ls", text.c_str());
        CHECK_OR_EXIT(w == text, 3);
        CHECK_OR_EXIT(WS::GetFormatSize() == 4096, 4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A text far larger than the call stack formats in a thread whose stack is
// the usual 8 MiB.
void *FormatHuge(void *) {
  const size_t n = 10 * 1024 * 1024;
  std::string big(n, 'q');
  big[n / 2] = 'M';
  S s;
  s.Format("<%s>", big.c_str());
  bool ok = s.size() == n + 2 && s[0] == '<' && s[n + 1] == '>' && s[n / 2 + 1] == 'M';
  std::wstring wbig(n, L'w');
  WS w;
  w.Format(L"%ls!", wbig.c_str());
  ok = ok && w.size() == n + 1 && w[n] == L'!';
  static int s_ok;
  return ok ? &s_ok : nullptr;
}

TEST(QBStringFormat, TenMegabytesUnderEightMiBStack) {
  EXPECT_EXIT(
      {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
        pthread_t th;
        CHECK_OR_EXIT(pthread_create(&th, &attr, FormatHuge, nullptr) == 0, 2);
        void *result = nullptr;
        pthread_join(th, &result);
        CHECK_OR_EXIT(result != nullptr, 3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QBStringFormat, EncodingErrorEndsRetries) {
  EXPECT_EXIT(
      {
        // In the C locale a character above 0x7F cannot be converted to a
        // multibyte string: the formatter fails at every size.
        S s("old");
        s.Format("%ls", L"ab\u20AC");
        CHECK_OR_EXIT(s.empty(), 2);
        // The shared size does not run away.
        CHECK_OR_EXIT(S::GetFormatSize() == 1024, 3);
        WS w(L"old");
        w.Format(L"%s", "ab\xE9");
        CHECK_OR_EXIT(w.empty(), 4);
        CHECK_OR_EXIT(WS::GetFormatSize() == 1024, 5);
        // A failure after a full buffer doubles once more, then stops.
        std::wstring fill(1023, L'f');
        w.Format(L"%ls%s", fill.c_str(), "\xE9");
        CHECK_OR_EXIT(WS::GetFormatSize() <= 2048, 6);
        CHECK_OR_EXIT(w.size() <= 1023, 7);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
