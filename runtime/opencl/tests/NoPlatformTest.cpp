// The library on a machine without OpenCL: the ICD loader is given an empty
// vendor folder (OCL_ICD_VENDORS), so it finds no platform.
#include "runtime/opencl/zqvclutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>

namespace zqvcl_test {

// What a call prints on standard output (the library prints through stdio).
template <class F> std::string stdoutOf(F f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Writes a fixture file below the test's binary folder and gives its path.
inline std::string writeFile(const std::string &name, const std::string &text) {
  std::string path = std::string(ZQV_TEST_BINARY_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

} // namespace zqvcl_test

using zqvcl_test::stdoutOf;

namespace {

const cl_platform_id kFailedPlatform = reinterpret_cast<cl_platform_id>(~size_t(0));

// Set before the first OpenCL call, when the loader reads its vendor folder.
const bool kNoVendors = [] {
  std::string dir = std::string(ZQV_TEST_BINARY_DIR) + "/no-vendors";
  mkdir(dir.c_str(), 0755);
  return setenv("OCL_ICD_VENDORS", dir.c_str(), 1) == 0;
}();

class NoPlatform : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(kNoVendors); }
};

TEST_F(NoPlatform, LookupsPrintAndReturnTheFailureHandle) {
  cl_platform_id p = nullptr;
  EXPECT_EQ(stdoutOf([&] { p = platform_by_index(0); }),
            "No OpenCL platforms found.\nPlatform index out of range.\n");
  EXPECT_EQ(p, kFailedPlatform);

  EXPECT_EQ(stdoutOf([&] { p = platform_by_name("Portable"); }),
            "No OpenCL platforms found.\nNo platform name containing Portable found.\n");
  EXPECT_EQ(p, kFailedPlatform);
}

TEST_F(NoPlatform, InitWithTheFailureHandleFailsCleanly) {
  cl_platform_id p = platform_by_index(0);
  int rc = 0;
  EXPECT_EQ(stdoutOf([&] { rc = init(p, 0); }), "Could not initialize OpenCL platform.\n");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(get_ctx(), nullptr);
  EXPECT_EQ(get_queue(), nullptr);
}

TEST_F(NoPlatform, HardwareInfoSaysSo) {
  EXPECT_EQ(stdoutOf([] { printhwinfo(); }), "===OpenCL info==============\n"
                                             "No OpenCL platforms found.\n"
                                             "============================\n");
}

TEST_F(NoPlatform, LoadWithoutContextIsAnInvalidSource) {
  std::string path = zqvcl_test::writeFile("noplatform.cl", "__kernel void k() {}\n");
  cl_program prog = nullptr;
  EXPECT_EQ(stdoutOf([&] { prog = load_program(path.c_str()); }),
            "Failed to create program: invalid source format.");
  EXPECT_EQ(prog, reinterpret_cast<cl_program>(~size_t(0)));
}

} // namespace
