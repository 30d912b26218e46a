#include "qblib2/Types/QBString.h"

#include <gtest/gtest.h>

namespace {

TEST(QBStringOStream, ChainAppends) {
  TQBString<char> s("x");
  s << "ab" << 12;
  EXPECT_EQ("xab12", s);
  TQBString<wchar_t> w(L"x");
  w << L"ab" << 12;
  EXPECT_EQ(L"xab12", w);
  TQBStringOStream<char> os;
  os << "n=" << 3;
  EXPECT_EQ("n=3", os.str());
}

} // namespace
