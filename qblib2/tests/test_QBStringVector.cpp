#include "qblib2/Types/QBStringVector.h"

#include <gtest/gtest.h>

namespace {

typedef TQBStringVector<char> SV;

TEST(QBStringVector, SplitAndJoin) {
  SV v;
  v.SetSplit("a,,b", ",");
  EXPECT_EQ((SV{"a", "", "b"}), v);
  EXPECT_EQ("a--b", v.GetJoin("-"));
  v.SetSplit("abc", "");
  EXPECT_EQ((SV{"abc"}), v);
}

TEST(QBStringVector, ParameterRoundTrip) {
  SV v{"gcc", "my file.c", ""};
  TQBString<char> line = v.GetParameter(true, ' ');
  EXPECT_EQ("gcc \"my file.c\" \"\"", line);
  SV back;
  EXPECT_EQ(3u, back.SetParameter(line, true, 0));
  EXPECT_EQ(v, back);
}

} // namespace
