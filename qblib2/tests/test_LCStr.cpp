#include "qblib2/Types/LCStr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef TPLCSTR<char> V;
typedef TPLCSTR<wchar_t> W;
const size_t npos = size_t(-1);

TEST(LCStr, ConstructionAndValidity) {
  V null((const char*)nullptr);
  EXPECT_FALSE(null.isValid());
  EXPECT_EQ(0u, null.size());
  EXPECT_STREQ("", null.c_str_safe());
  EXPECT_TRUE(null.empty());
  V def;
  EXPECT_FALSE(def.isValid());
  V e("");
  EXPECT_TRUE(e.isValid());
  EXPECT_TRUE(e.empty());
  std::string s("hello");
  V vs(s);
  EXPECT_EQ(5u, vs.size());
  EXPECT_EQ(s.data(), vs.c_str());
  V sv(std::string_view("abc", 2));
  EXPECT_EQ(2u, sv.size());
  W w(L"ab");
  EXPECT_EQ(8u, w.sizeInBytes());
  V x("abcdef");
  x += 2;
  EXPECT_TRUE(x.Equal("cdef"));
  x -= 1;
  EXPECT_TRUE(x.Equal("bcdef"));
  V old = x++;
  EXPECT_TRUE(old.Equal("bcdef"));
  EXPECT_TRUE(x.Equal("cdef"));
  EXPECT_TRUE((++x).Equal("def"));
  EXPECT_EQ('d', *x);
  x.clear();
  EXPECT_FALSE(x.isValid());
}

TEST(LCStr, SubViews) {
  V abc("abc");
  EXPECT_TRUE(abc.Mid(3, 5).isValid());
  EXPECT_TRUE(abc.Mid(3, 5).empty());
  EXPECT_FALSE(abc.Mid(4, 5).isValid());
  EXPECT_TRUE(abc.Left(100).Equal("abc"));
  EXPECT_FALSE(abc.Right(100).isValid());
  EXPECT_TRUE(abc.Right(2).Equal("bc"));
  EXPECT_TRUE(abc.Right(3).Equal("abc"));
  EXPECT_TRUE(abc.Mid(1).Equal("bc"));
  EXPECT_TRUE(abc.Mid(1, 1).Equal("b"));
}

} // namespace
