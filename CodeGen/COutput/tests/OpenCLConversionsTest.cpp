// The conversions a kernel file calls, defined in OpenCL C.
#include <gtest/gtest.h>

#include "CodeGen/COutput/OpenCLConversions.h"

TEST(OpenCLConversions, DefinesWhatTheTextCallsOnce) {
  auto c = openCLConversions("x = ZQV_sat_uz_d64(a) + ZQV_sat_uz_d64(b); y = ZQV_wrap_i8_i32(z);");
  EXPECT_TRUE(c.Unknown.empty());
  EXPECT_NE(c.Definitions.find("ulong ZQV_sat_uz_d64(double x) {"), std::string::npos);
  EXPECT_EQ(c.Definitions.find("ZQV_sat_uz_d64(double x)"),
            c.Definitions.rfind("ZQV_sat_uz_d64(double x)"));
  EXPECT_NE(c.Definitions.find("char ZQV_wrap_i8_i32(int x) {"), std::string::npos);
  // the wrap into a signed type needs its helper, no residue of a double
  EXPECT_NE(c.Definitions.find("long ZQV_to_signed("), std::string::npos);
  EXPECT_EQ(c.Definitions.find("ZQV_residue("), std::string::npos);
  // MATLAB rounds half away from zero, which OpenCL's round does
  EXPECT_NE(c.Definitions.find("round(d)"), std::string::npos);
}

TEST(OpenCLConversions, NothingOrUnknown) {
  EXPECT_EQ(openCLConversions("a = b + 1;").Definitions, "");
  auto c = openCLConversions("a = ZQV_mod_d64(b); c = MYZQV_x; d = ZQV_sat_i32_q9(e);");
  EXPECT_EQ(c.Unknown, (std::vector<std::string>{"ZQV_mod_d64", "ZQV_sat_i32_q9"}));
}

TEST(OpenCLConversions, WhatHelperTemplatesTakeFromTheHeader) {
  auto c = openCLConversions("static ZQV_INLINE double ZQV_max_d64(double a) {\n"
                             "  ZQV_uint64 t = 0; return ZQV_round_away(a) + t;\n}\n"
                             "x = ZQV_max_d64(y);\n");
  EXPECT_TRUE(c.Unknown.empty());
  EXPECT_NE(c.Definitions.find("#define ZQV_INLINE inline"), std::string::npos);
  EXPECT_NE(c.Definitions.find("typedef ulong ZQV_uint64;"), std::string::npos);
  EXPECT_NE(c.Definitions.find("#define ZQV_round_away(x) round(x)"), std::string::npos);
  EXPECT_EQ(c.Definitions.find("ZQV_max_d64"), std::string::npos);
}
