#include "qblib2/Misc/Charset.h"

#include <gtest/gtest.h>

namespace {

TEST(Charset, BasicConversions) {
  EXPECT_EQ("\xC3\xA4", UnicodeToUTF8(L"\u00E4"));
  EXPECT_EQ(L"\u20AC", UTF8ToUnicode("\xE2\x82\xAC"));
  EXPECT_EQ("\xC3\xA4", AsciiToUTF8("\xE4"));
  EXPECT_EQ(L"\u00E4", AsciiToUnicode("\xE4"));
  EXPECT_EQ("?", UnicodeToAscii(L"\u20AC", '?'));
}

} // namespace
