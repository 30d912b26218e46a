// zqvclutil on a real OpenCL runtime (PoCL, which runs kernels on the CPU).
#include "runtime/opencl/zqvclutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// PoCL keeps its compiled kernels in the build tree, not in the home folder.
const bool kCacheSet = setenv("POCL_CACHE_DIR", ZQV_TEST_BINARY_DIR "/pocl-cache", 0) == 0;

const cl_platform_id kFailedPlatform = reinterpret_cast<cl_platform_id>(~size_t(0));
const cl_program kFailedProgram = reinterpret_cast<cl_program>(~size_t(0));

// What a call prints on standard output (the library prints through stdio).
template <class F> std::string stdoutOf(F f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Writes a fixture file below the test's binary folder and gives its path.
std::string writeFile(const std::string &name, const std::string &text) {
  std::string path = std::string(ZQV_TEST_BINARY_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string runCommand(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// A path as one word of a shell command, wherever the build lies.
std::string ShellQuoted(const std::string &path) {
  std::string quoted = "'";
  for (char c : path)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const std::string kStagedLib = std::string(ZQV_STAGE_DIR) + "/lib/linux64/libzqvclutil.so";

TEST(ZqvClUtilExports, StagedLibraryExportsElevenPlainNames) {
  std::string out = runCommand("nm -D --defined-only " + ShellQuoted(kStagedLib));
  ASSERT_FALSE(out.empty()) << "nm found nothing in " << kStagedLib;
  std::set<std::string> text;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string addr, type, name;
    fields >> addr >> type >> name;
    EXPECT_NE(name.rfind("_Z", 0), 0u) << "mangled export " << name;
    if (type == "T")
      text.insert(name);
  }
  std::set<std::string> expected = {"clnotify",          "get_platform", "get_dev",
                                    "get_ctx",           "get_queue",    "platform_by_name",
                                    "platform_by_index", "printhwinfo",  "init",
                                    "load_program",      "cl_err_str"};
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(std::ifstream(std::string(ZQV_STAGE_DIR) + "/include/zqvclutil.h").good());
}

TEST(ZqvClUtilInfo, HardwareInfoListsPoclAndItsCpuDevice) {
  std::string out = stdoutOf([] { printhwinfo(); });
  EXPECT_TRUE(std::regex_search(out, std::regex("^===OpenCL info==============\n"
                                                "Found [0-9]+ OpenCL platforms:\n")))
      << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\n[0-9]+\\) platform name: Portable Computing Language\n"
                      "(    [0-9]+\\) device name: [^\n]* \\((CPU|GPU|ACCELERATOR|device type "
                      "unknown)\\)\n)*    [0-9]+\\) device name: [^\n]+ \\(CPU\\)\n")))
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("\n============================\n$"))) << out;
}

TEST(ZqvClUtilSelect, PlatformLookups) {
  cl_platform_id p = nullptr;
  EXPECT_EQ(stdoutOf([&] { p = platform_by_name("Portable"); }), "");
  ASSERT_NE(p, kFailedPlatform);
  ASSERT_NE(p, nullptr);

  EXPECT_EQ(stdoutOf([&] { p = platform_by_name("portable"); }),
            "No platform name containing portable found.\n")
      << "the match is case-sensitive";
  EXPECT_EQ(p, kFailedPlatform);

  EXPECT_EQ(stdoutOf([&] { p = platform_by_index(0); }), "");
  EXPECT_NE(p, kFailedPlatform);
  EXPECT_EQ(stdoutOf([&] { p = platform_by_index(1000); }), "Platform index out of range.\n");
  EXPECT_EQ(p, kFailedPlatform);
}

class ZqvClUtilInit : public testing::Test {
protected:
  void SetUp() override {
    platform = platform_by_name("Portable");
    ASSERT_NE(platform, kFailedPlatform) << "PoCL is not installed (pocl-opencl-icd)";
    ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices), CL_SUCCESS);
  }
  cl_platform_id platform = nullptr;
  cl_uint devices = 0;
};

TEST_F(ZqvClUtilInit, PrintsSelectionAndStoresHandles) {
  int rc = -2;
  std::string out = stdoutOf([&] { rc = init(platform, 0); });
  ASSERT_EQ(rc, 0) << out;
  EXPECT_TRUE(std::regex_match(out, std::regex("using platform: Portable Computing Language\n"
                                               "using device\\[0/" +
                                               std::to_string(devices) + "\\]: [^\n]+\n")))
      << out;
  EXPECT_EQ(get_platform(), platform);
  cl_device_id dev = get_dev();
  ASSERT_NE(dev, nullptr);
  cl_platform_id devPlatform = nullptr;
  clGetDeviceInfo(dev, CL_DEVICE_PLATFORM, sizeof devPlatform, &devPlatform, nullptr);
  EXPECT_EQ(devPlatform, platform);
  ASSERT_NE(get_ctx(), nullptr);
  ASSERT_NE(get_queue(), nullptr);
  cl_context qctx = nullptr;
  clGetCommandQueueInfo(get_queue(), CL_QUEUE_CONTEXT, sizeof qctx, &qctx, nullptr);
  EXPECT_EQ(qctx, get_ctx());
  cl_command_queue_properties props = 1;
  clGetCommandQueueInfo(get_queue(), CL_QUEUE_PROPERTIES, sizeof props, &props, nullptr);
  EXPECT_EQ(props, 0u) << "in order, no profiling";
}

TEST_F(ZqvClUtilInit, BadHandlesAndIndicesFail) {
  struct {
    cl_platform_id platform;
    int index;
    const char *message;
  } cases[] = {
      {platform, -1, "Device index out of range.\n"},
      {platform, static_cast<int>(devices), "Device index out of range.\n"},
      {kFailedPlatform, 0, "Could not initialize OpenCL platform.\n"},
  };
  for (const auto &c : cases) {
    int rc = 0;
    EXPECT_EQ(stdoutOf([&] { rc = init(c.platform, c.index); }), c.message) << c.index;
    EXPECT_EQ(rc, -1);
  }
}

TEST_F(ZqvClUtilInit, SecondInitReleasesTheFirstContextAndQueue) {
  ASSERT_EQ(init(platform, 0), 0);
  cl_context ctx = get_ctx();
  cl_command_queue queue = get_queue();
  // Our own references keep both alive to count what init gives back.
  clRetainContext(ctx);
  clRetainCommandQueue(queue);
  cl_uint ctxRefs = 0, queueRefs = 0;
  clGetContextInfo(ctx, CL_CONTEXT_REFERENCE_COUNT, sizeof ctxRefs, &ctxRefs, nullptr);
  clGetCommandQueueInfo(queue, CL_QUEUE_REFERENCE_COUNT, sizeof queueRefs, &queueRefs, nullptr);

  ASSERT_EQ(init(platform, 0), 0);
  EXPECT_NE(get_ctx(), ctx);
  EXPECT_NE(get_queue(), queue);
  cl_uint ctxAfter = 0, queueAfter = 0;
  clGetContextInfo(ctx, CL_CONTEXT_REFERENCE_COUNT, sizeof ctxAfter, &ctxAfter, nullptr);
  clGetCommandQueueInfo(queue, CL_QUEUE_REFERENCE_COUNT, sizeof queueAfter, &queueAfter, nullptr);
  EXPECT_EQ(ctxAfter, ctxRefs - 1);
  EXPECT_EQ(queueAfter, queueRefs - 1);
  clReleaseCommandQueue(queue);
  clReleaseContext(ctx);
}

// Builds `kernel` from the program, runs it over n ints through the stored
// context and queue, and gives the output buffer's contents.
std::vector<cl_int> runKernel(cl_program prog, const char *kernel, std::vector<cl_int> a,
                              std::vector<cl_int> b) {
  cl_int err = CL_SUCCESS;
  size_t n = a.size();
  std::vector<cl_int> c(n, -1);
  cl_kernel k = clCreateKernel(prog, kernel, &err);
  EXPECT_EQ(err, CL_SUCCESS) << cl_err_str(err);
  if (err != CL_SUCCESS)
    return {};
  size_t bytes = n * sizeof(cl_int);
  cl_mem ma =
      clCreateBuffer(get_ctx(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, a.data(), &err);
  cl_mem mb =
      clCreateBuffer(get_ctx(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, b.data(), &err);
  cl_mem mc = clCreateBuffer(get_ctx(), CL_MEM_WRITE_ONLY, bytes, nullptr, &err);
  clSetKernelArg(k, 0, sizeof ma, &ma);
  clSetKernelArg(k, 1, sizeof mb, &mb);
  clSetKernelArg(k, 2, sizeof mc, &mc);
  err = clEnqueueNDRangeKernel(get_queue(), k, 1, nullptr, &n, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(err, CL_SUCCESS) << cl_err_str(err);
  err = clEnqueueReadBuffer(get_queue(), mc, CL_TRUE, 0, bytes, c.data(), 0, nullptr, nullptr);
  EXPECT_EQ(err, CL_SUCCESS) << cl_err_str(err);
  clReleaseMemObject(ma);
  clReleaseMemObject(mb);
  clReleaseMemObject(mc);
  clReleaseKernel(k);
  return c;
}

const char *const kVecAdd[] = {
    "// c = a + b, one work item per element",
    "__kernel void vecadd(__global const int *a, __global const int *b,",
    "                     __global int *c) {",
    "  size_t i = get_global_id(0);",
    "  c[i] = a[i] + b[i];",
    "}",
};

std::string joinLines(const char *const *lines, size_t n, const std::string &eol) {
  std::string text;
  for (size_t i = 0; i < n; ++i)
    text += std::string(lines[i]) + eol;
  return text;
}

TEST_F(ZqvClUtilInit, KernelFilesBuildWithAnyLineEndAndRun) {
  ASSERT_EQ(init(platform, 0), 0);
  std::vector<cl_int> a(1000), b(1000);
  for (int i = 0; i < 1000; ++i) {
    a[i] = i * 7 - 300;
    b[i] = 100000 - i * i;
  }
  struct {
    const char *name;
    std::string text;
  } files[] = {
      {"vecadd_crlf.cl", joinLines(kVecAdd, 6, "\r\n")},
      {"vecadd_lf.cl", joinLines(kVecAdd, 6, "\n")},
      {"vecadd_cr.cl", joinLines(kVecAdd, 6, "\r")},
      // No line end after the last line, and CR LF empty lines in between.
      {"vecadd_noeol.cl", joinLines(kVecAdd, 5, "\r\n\r\n") + "}"},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    std::string path = writeFile(f.name, f.text);
    ASSERT_EQ(readFile(path), f.text);
    cl_program prog = nullptr;
    EXPECT_EQ(stdoutOf([&] { prog = load_program(path.c_str()); }), "");
    ASSERT_NE(prog, kFailedProgram);
    std::vector<cl_int> c = runKernel(prog, "vecadd", a, b);
    ASSERT_EQ(c.size(), a.size());
    for (size_t i = 0; i < c.size(); ++i)
      ASSERT_EQ(c[i], a[i] + b[i]) << "element " << i;
    clReleaseProgram(prog);
  }
}

TEST_F(ZqvClUtilInit, EmptyLineEndsALineContinuation) {
  ASSERT_EQ(init(platform, 0), 0);
  // The empty line ends the macro; were it dropped, the kernel would become
  // part of the macro and vanish.
  for (std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol.size() == 1 ? "LF" : "CR LF");
    std::string text = "#define SUM(x, y) ((x) + \\" + eol + "  (y)) \\" + eol + eol +
                       "__kernel void add(__global const int *a, __global const int *b," + eol +
                       "                  __global int *c) {" + eol +
                       "  size_t i = get_global_id(0);" + eol + "  c[i] = SUM(a[i], b[i]);" + eol +
                       "}" + eol;
    std::string path = writeFile("continuation.cl", text);
    cl_program prog = nullptr;
    std::string out = stdoutOf([&] { prog = load_program(path.c_str()); });
    ASSERT_NE(prog, kFailedProgram) << out;
    std::vector<cl_int> c = runKernel(prog, "add", {1, 2, 3}, {10, 20, 30});
    EXPECT_EQ(c, (std::vector<cl_int>{11, 22, 33}));
    clReleaseProgram(prog);
  }
}

TEST_F(ZqvClUtilInit, LoadFailuresPrintTheirMessages) {
  ASSERT_EQ(init(platform, 0), 0);
  cl_program prog = nullptr;
  std::string missing = std::string(ZQV_TEST_BINARY_DIR) + "/no-such-dir/kernel.cl";
  EXPECT_EQ(stdoutOf([&] { prog = load_program(missing.c_str()); }),
            "Could not load program: Could not open file \"" + missing + "\"\n");
  EXPECT_EQ(prog, kFailedProgram);

  std::string empty = writeFile("empty.cl", "");
  EXPECT_EQ(stdoutOf([&] { prog = load_program(empty.c_str()); }),
            "Failed to create program: invalid source format.");
  EXPECT_EQ(prog, kFailedProgram);

  // The error sits on line 4 after an empty line: the log names that line.
  std::string bad = writeFile("syntax.cl", "// broken\r\n\r\n__kernel void k(__global int *a) {\r\n"
                                           "  a[0] = undeclared_name;\r\n}\r\n");
  std::string out = stdoutOf([&] { prog = load_program(bad.c_str()); });
  EXPECT_EQ(prog, kFailedProgram);
  EXPECT_EQ(out.rfind("Could not load program: Build failed: \n", 0), 0u) << out;
  EXPECT_NE(out.find("undeclared_name"), std::string::npos) << out;
  EXPECT_NE(out.find(":4:"), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
}

// Error names as the installed headers define them: the error section of
// cl.h and the sharing/extension codes from -1000 on.
std::map<int, std::string> headerErrorCodes() {
  std::map<int, std::string> codes;
  std::regex def("^#define\\s+(CL_\\w+)\\s+(-?[0-9]+)\\s*$");
  std::smatch m;
  std::string clh = readFile("/usr/include/CL/cl.h");
  size_t from = clh.find("/* Error Codes */"), to = clh.find("/* cl_bool */");
  EXPECT_NE(from, std::string::npos);
  std::istringstream errors(clh.substr(from, to - from));
  std::string line;
  while (std::getline(errors, line))
    if (std::regex_match(line, m, def))
      codes[std::stoi(m[2])] = m[1];
  for (const char *h : {"cl_ext.h", "cl_gl.h", "cl_d3d10.h"}) {
    std::istringstream in(readFile(std::string("/usr/include/CL/") + h));
    while (std::getline(in, line))
      if (std::regex_match(line, m, def) && std::stoi(m[2]) <= -1000)
        codes[std::stoi(m[2])] = m[1];
  }
  return codes;
}

bool inNamedRange(int code) {
  return (code <= 0 && code >= -19) || (code <= -30 && code >= -68) ||
         (code <= -1000 && code >= -1005);
}

TEST(ZqvClUtilErrors, NamesEveryHeaderCodeInTheRanges) {
  std::map<int, std::string> codes = headerErrorCodes();
  int named = 0;
  for (const auto &[code, name] : codes) {
    if (!inNamedRange(code))
      continue;
    EXPECT_STREQ(cl_err_str(code), name.c_str()) << code;
    ++named;
  }
  EXPECT_EQ(named, 1 + 19 + 39 + 6) << "a code of the ranges is missing from the headers";
  EXPECT_STREQ(cl_err_str(-42), "CL_INVALID_BINARY");
  EXPECT_STREQ(cl_err_str(-1001), "CL_PLATFORM_NOT_FOUND_KHR");
  for (int code : {-20, -25, -29, 1, -69, -70, -999, -1006, -1009, INT_MIN, INT_MAX})
    EXPECT_STREQ(cl_err_str(code), "UNKNOWN_ERROR") << code;
}

} // namespace
