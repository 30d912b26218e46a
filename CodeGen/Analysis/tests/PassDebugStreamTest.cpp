// The pass debug stream indents nested output on standard error.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/PassDebugStream.h"
#include "qblib2/Misc/IndentFilter.h"

TEST(PassDebugStream, IndentsNestedOutputOnStandardError) {
  testing::internal::CaptureStderr();
  {
    CPassDebugStream s;
    ASSERT_NE(COutputFilter_AutoIndent::get(s), nullptr);
    s << "a\n";
    {
      COutputFilter_AutoIndent::CAutoIndent in(s, 1);
      s << "b\n";
      COutputFilter_AutoIndent::CAutoIndent deeper(s, 1);
      s << "c\n";
    }
    s << "d";
  }
  // The last, unfinished line went out when the stream was closed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\n  b\n    c\nd");
}
