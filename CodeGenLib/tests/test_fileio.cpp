// Tests of the run-time file I/O module of generated programs.
#include "zqv_codegen_fileio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Extents = std::vector<ZQV_uint64>;

std::string tempPath(const std::string &name) {
  return std::string(ZQV_TEST_BINARY_DIR) + "/fileio_" + name + "_" + std::to_string(getpid());
}

std::vector<unsigned char> readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

ZQV_uint32 be32(const unsigned char *p) {
  return ZQV_uint32(p[0]) << 24 | ZQV_uint32(p[1]) << 16 | ZQV_uint32(p[2]) << 8 | p[3];
}

std::vector<unsigned char> header(ZQV_uint32 type, std::vector<ZQV_uint32> dims, ZQV_uint32 n = 0) {
  std::vector<unsigned char> h(76, 0);
  std::memcpy(h.data(), "ZQV0", 4);
  auto put = [&](size_t off, ZQV_uint32 v) {
    for (int b = 0; b < 4; ++b)
      h[off + b] = (unsigned char)(v >> (24 - 8 * b));
  };
  put(4, type);
  put(8, n ? n : ZQV_uint32(dims.size()));
  for (size_t k = 0; k < dims.size() && k < 16; ++k)
    put(12 + 4 * k, dims[k]);
  return h;
}

// A character matrix (1-by-N row of char) holding a file name.
struct CharName {
  std::string text;
  ZQV_uint64 size[2];
  explicit CharName(const std::string &t) : text(t), size{1, t.size()} {}
};

void saveTo(const std::string &path, ZQV_uint32 type, const Extents &size, const Extents &cap,
            const void *data) {
  CharName name(path);
  ZQV_save(0x0103, 2, name.size, name.size, name.text.data(), type, (ZQV_uint8)size.size(),
           size.data(), cap.data(), data);
}

void loadFrom(const std::string &path, ZQV_uint32 type, Extents &size, const Extents &cap,
              void *data) {
  CharName name(path);
  ZQV_load(type, (ZQV_uint8)size.size(), size.data(), cap.data(), data, 0x0103, 2, name.size,
           name.size, name.text.data());
}

TEST(FileIO, TypeNames) {
  struct {
    ZQV_uint32 code;
    const char *name;
  } cases[] = {
      {0x0800, "double"},
      {0x0400, "float"},
      {0x0880, "complex double"},
      {0x0141, "unsigned int8"},
      {0x0101, "int8"},
      {0x0841, "unsigned int64"},
      {0x0102, "bool"},
      {0x0103, "char"},
      {0x00030804, "ac_fixed<8,3>"},
      {0x0200, "Invalid type 0200"},
      {0x0C80, "Invalid type 0C80"},
      {0x12345, "Invalid type 12345"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(ZQV_formatmatrixtype(c.code), c.name) << std::hex << c.code;
  // The constants give the codes of the plain types.
  EXPECT_EQ(matrix_type_int | matrix_type_make_width(sizeof(uint16_t)) | matrix_type_unsigned,
            0x0241u);
  EXPECT_EQ(matrix_type_float | matrix_type_make_width(sizeof(double) * 2 / 2) |
                matrix_type_complex,
            0x0880u);
  EXPECT_EQ(matrix_type_ac_fixed(3) | matrix_type_make_width(8), 0x00030804u);
  EXPECT_NE(int(matrix_type_struct), int(matrix_type_funchandle));
}

TEST(FileIO, HeaderByteOrderIsBigEndianAndInvolutive) {
  zqvdat_header h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, "ZQV0", 4);
  h.type = 0x0800;
  h.ndims = 2;
  h.dims[0] = 0x01020304;
  zqvdat_header orig = h;
  zqvdat_header_byteorder(&h);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(&h);
  EXPECT_EQ(0, std::memcmp(p, "ZQV0", 4));
  EXPECT_EQ(be32(p + 4), 0x0800u);
  EXPECT_EQ(be32(p + 8), 2u);
  EXPECT_EQ(be32(p + 12), 0x01020304u);
  zqvdat_header_byteorder(&h);
  EXPECT_EQ(0, std::memcmp(&h, &orig, sizeof h));
  EXPECT_EQ(sizeof(zqvdat_header), 76u);
}

TEST(FileIO, SavesTwoByThreeDoubleMatrix) {
  // [1 2 3; 4 5 6] in column-major order.
  const double m[] = {1, 4, 2, 5, 3, 6};
  Extents size{2, 3};
  std::string path = tempPath("m23");
  saveTo(path, 0x0800, size, size, m);
  auto bytes = readBytes(path);
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(bytes, [&] {
    auto h = header(0x0800, {2, 3});
    h.insert(h.end(), (const unsigned char *)m, (const unsigned char *)m + 48);
    return h;
  }());

  double back[6] = {0};
  Extents got{0, 0};
  loadFrom(path, 0x0800, got, size, back);
  EXPECT_EQ(got, size);
  EXPECT_EQ(0, std::memcmp(back, m, sizeof m));
  std::remove(path.c_str());
}

// Saving from one capacity and loading into another: the file holds exactly
// the current elements, loading takes what fits and skips the rest, memory
// outside the new extents keeps its contents.
TEST(FileIO, CapacityRules) {
  struct Case {
    Extents size, saveCap, loadCap, loaded;
  } cases[] = {
      {{3, 5}, {10, 5}, {3, 5}, {3, 5}},            // larger capacity on save
      {{4, 2}, {4, 2}, {3, 3}, {3, 2}},             // rows cut, fourth row skipped
      {{2, 4}, {2, 4}, {2, 2}, {2, 2}},             // columns 3 and 4 skipped
      {{0, 5}, {3, 5}, {3, 5}, {0, 5}},             // empty
      {{5}, {7}, {3}, {3}},                         // 1-D, tail skipped
      {{2, 3, 4}, {3, 3, 5}, {2, 2, 2}, {2, 2, 2}}, // 3-D, every level cut
      {{2, 3, 1}, {2, 3, 1}, {4, 4, 4}, {2, 3, 1}}, // smaller file than capacity
  };
  const double sentinel = -99;
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.size) + " -> " + ::testing::PrintToString(c.loadCap));
    size_t n = c.size.size();
    auto count = [](const Extents &e) {
      ZQV_uint64 p = 1;
      for (auto v : e)
        p *= v;
      return p;
    };
    // Value of element (i...) is its column-major index in the file.
    std::vector<double> src(count(c.saveCap), sentinel);
    std::vector<ZQV_uint64> idx(n, 0);
    auto offset = [&](const Extents &cap) {
      ZQV_uint64 off = 0;
      for (size_t k = n; k-- > 0;)
        off = off * cap[k] + idx[k];
      return off;
    };
    auto forEach = [&](const Extents &ext, auto fn) {
      if (count(ext) == 0)
        return;
      std::fill(idx.begin(), idx.end(), 0);
      for (;;) {
        fn();
        size_t k = 0;
        while (k < n && ++idx[k] == ext[k])
          idx[k++] = 0;
        if (k == n)
          break;
      }
    };
    forEach(c.size, [&] { src[offset(c.saveCap)] = double(offset(c.size)); });

    // Two variables in one stream: the second one shows that the first was
    // read (or skipped) exactly to its end.
    std::string path = tempPath("cap");
    FILE *fp = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    ZQV_save_fp(fp, 0x0800, (ZQV_uint8)n, c.size.data(), c.saveCap.data(), src.data());
    const double marker = 4242;
    Extents one{1};
    ZQV_save_fp(fp, 0x0800, 1, one.data(), one.data(), &marker);
    std::fclose(fp);

    auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 76 + 8 * count(c.size) + 76 + 8);
    for (ZQV_uint64 i = 0; i < count(c.size); ++i) {
      double v;
      std::memcpy(&v, bytes.data() + 76 + 8 * i, 8);
      ASSERT_EQ(v, double(i));
    }

    std::vector<double> dst(count(c.loadCap), sentinel);
    Extents got(n, 77);
    fp = std::fopen(path.c_str(), "rb");
    ZQV_load_fp(fp, path.c_str(), 0x0800, (ZQV_uint8)n, got.data(), c.loadCap.data(), dst.data());
    double marker2 = 0;
    Extents got1{0};
    ZQV_load_fp(fp, path.c_str(), 0x0800, 1, got1.data(), one.data(), &marker2);
    std::fclose(fp);
    EXPECT_EQ(got, c.loaded);
    EXPECT_EQ(marker2, marker);

    std::vector<double> expect(count(c.loadCap), sentinel);
    forEach(c.loaded, [&] { expect[offset(c.loadCap)] = double(offset(c.size)); });
    EXPECT_EQ(dst, expect);
    std::remove(path.c_str());
  }
}

// One array for both extents: the capacity it held on entry keeps the
// strides, even though the array receives the smaller extents of the file.
TEST(FileIO, LoadIntoOneArrayForSizeAndCapacity) {
  std::string path = tempPath("alias");
  const double m[] = {1, 2, 3, 4, 5, 6}; // 2-by-3
  Extents two3{2, 3};
  saveTo(path, 0x0800, two3, two3, m);
  std::vector<double> data(9, -1);
  Extents both{3, 3};
  CharName name(path);
  ZQV_load(0x0800, 2, both.data(), both.data(), data.data(), 0x0103, 2, name.size, name.size,
           name.text.data());
  EXPECT_EQ(both, two3);
  EXPECT_EQ(data, (std::vector<double>{1, 2, -1, 3, 4, -1, 5, 6, -1}));
  std::remove(path.c_str());
}

TEST(FileIO, SubmatrixAndAdvance) {
  ZQV_uint64 size[] = {2, 3, 4}, cap[] = {5, 6, 7};
  std::vector<int> data(5 * 6 * 7);
  ZQV_matrix_t m = {0x0401, 3, size, cap, reinterpret_cast<unsigned char *>(data.data()), 9};
  ZQV_matrix_t sub;
  ZQV_submatrix(&sub, &m, 2);
  EXPECT_EQ(sub.ndims, 2);
  EXPECT_EQ(sub.size, size);
  EXPECT_EQ(sub.flag, 9);
  EXPECT_EQ(sub.data, m.data + 2 * 5 * 6 * 4);
  EXPECT_EQ(ZQV_advance_3D(&m, 1, 2, 3, 0), m.data + ((3 * 6 + 2) * 5 + 1) * 4);
  EXPECT_EQ(ZQV_advance_2D(&m, 1, 2, 0), m.data + (2 * 5 + 1) * 4);
  ZQV_matrix_t c = {0x0880, 1, size, cap, m.data, 0};
  EXPECT_EQ(ZQV_advance(&c, 3, 1), m.data + 3 * 16 + 8);
}

// A matrix of no capacity may have no data at all; walking it must not
// compute addresses from the null pointer.
TEST(FileIO, EmptyMatrixWithoutData) {
  ZQV_uint64 size[] = {0, 5}, cap[] = {0, 5};
  ZQV_matrix_t m = {0x0102, 2, size, cap, nullptr, 0};
  ZQV_matrix_t sub;
  ZQV_submatrix(&sub, &m, 3);
  EXPECT_EQ(sub.data, nullptr);
  EXPECT_EQ(ZQV_advance(&m, 0, 0), nullptr);

  std::string path = tempPath("nodata");
  Extents saved{0, 5};
  saveTo(path, 0x0102, saved, saved, nullptr);
  Extents got{9, 9};
  loadFrom(path, 0x0102, got, saved, nullptr);
  EXPECT_EQ(got, (Extents{0, 5}));
  std::remove(path.c_str());
}

TEST(FileIO, ElementConversions) {
  struct Case {
    ZQV_uint32 code;
    double in, stored;
  } cases[] = {
      {0x0101, -3.7, -3},
      {0x0101, 300, 127},
      {0x0101, -1e9, -128},
      {0x0101, NAN, 0},
      {0x0103, 65.9, 65},
      {0x0102, 0.0, 0},
      {0x0102, -2, 1},
      {0x0102, NAN, 1},
      {0x0141, 255.9, 255},
      {0x0141, -1, 0},
      {0x0201, -40000, -32768},
      {0x0241, 70000, 65535},
      {0x0401, 2.5e9, 2147483647},
      {0x0441, 4e9, 4e9},
      {0x0441, -5, 0},
      {0x0801, -1e30, -9223372036854775808.0},
      {0x0841, 1.5e19, 1.5e19},
      {0x0841, 1e30, 18446744073709551615.0},
      {0x0400, 0.1, double(0.1f)},
      {0x0800, 0.1, 0.1},
      {0x0880, -2.5, -2.5}, // the real part of a complex element
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.in));
    ZQV_matrix_t m = {c.code, 1, nullptr, nullptr, nullptr, 0};
    std::vector<unsigned char> elem(ZQV_elementsize(&m), 0xAB);
    ZQV_setdouble(&m, elem.data(), c.in);
    EXPECT_EQ(ZQV_getdouble(&m, elem.data()), c.stored);
  }
  ZQV_matrix_t none = {0x0C00, 1, nullptr, nullptr, nullptr, 0};
  double d = 5;
  EXPECT_EQ(ZQV_getdouble(&none, &d), 0.0);
}

TEST(FileIO, FixedPointElements) {
  // Width 8, 4 fraction bits, words 0x10 and 0x1: 1 + 2^28.
  ZQV_uint32 words[] = {0x10, 0x1};
  ZQV_matrix_t m = {
      matrix_type_ac_fixed(4) | matrix_type_make_width(8), 1, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(ZQV_getdouble(&m, words), 1.0 + std::ldexp(1.0, 28));
  // Signed: the top bit of the element makes it negative.
  ZQV_uint32 minus[] = {0xFFFFFFF0u, 0xFFFFFFFFu};
  EXPECT_EQ(ZQV_getdouble(&m, minus), -1.0);
  ZQV_uint32 minus5[] = {0xFFFFFFB0u, 0xFFFFFFFFu};
  EXPECT_EQ(ZQV_getdouble(&m, minus5), -5.0);
  ZQV_uint32 high[] = {0x10, 0x80000000u};
  EXPECT_EQ(ZQV_getdouble(&m, high), 1.0 - std::ldexp(1.0, 59));
  m.type |= matrix_type_unsigned;
  EXPECT_EQ(ZQV_getdouble(&m, high), 1.0 + std::ldexp(1.0, 59));
  // A three-byte element: only its own bytes are read (the heap block is
  // exactly three bytes long, so an overrun shows under the sanitizer).
  std::unique_ptr<unsigned char[]> three(new unsigned char[3]{0xFF, 0xFF, 0xFF});
  ZQV_matrix_t w3 = {
      matrix_type_ac_fixed(0) | matrix_type_make_width(3), 1, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(ZQV_getdouble(&w3, three.get()), -1.0);
  w3.type |= matrix_type_unsigned;
  EXPECT_EQ(ZQV_getdouble(&w3, three.get()), 16777215.0);
  ZQV_matrix_t w0 = {matrix_type_ac_fixed(2), 1, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(ZQV_getdouble(&w0, words), 0.0);
  // Storing into fixed point does nothing.
  ZQV_setdouble(&m, words, 7.0);
  EXPECT_EQ(words[0], 0x10u);
}

TEST(FileIO, GetString) {
  double letters[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  ZQV_uint64 row[] = {1, 6};
  ZQV_matrix_t m = {0x0800, 2, row, row, reinterpret_cast<unsigned char *>(letters), 0};
  char buf[4];
  ZQV_getString(&m, buf, sizeof buf);
  EXPECT_STREQ(buf, "abc");

  // A 1-D matrix uses its only extent.
  short wide[] = {0x141, 0x142, 0x143};
  ZQV_uint64 len[] = {3};
  ZQV_matrix_t v = {0x0201, 1, len, len, reinterpret_cast<unsigned char *>(wide), 0};
  char big[16];
  ZQV_getString(&v, big, sizeof big);
  EXPECT_STREQ(big, "ABC");

  char text[] = "xyz";
  ZQV_uint64 col[] = {3, 1};
  ZQV_matrix_t c = {0x0103, 2, col, col, reinterpret_cast<unsigned char *>(text), 0};
  ZQV_getString(&c, big, sizeof big);
  EXPECT_STREQ(big, "x"); // a column: one character per row is not a row of text
}

TEST(FileIO, FileQueries) {
  std::string path = tempPath("query");
  writeBytes(path, {1, 2, 3, 4, 5});
  EXPECT_EQ(ZQV_isfile(path.c_str()), 1);
  EXPECT_EQ(ZQV_isfile(ZQV_TEST_BINARY_DIR), 0);
  EXPECT_EQ(ZQV_isfile((path + ".missing").c_str()), 0);

  double info[13] = {0};
  ZQV_uint64 size[2] = {9, 9};
  ZQV_fileinfo(info, size, path.c_str());
  EXPECT_EQ(size[0], 1u);
  EXPECT_EQ(size[1], 13u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(info[0], 5.0);
  EXPECT_EQ(info[1], double(st.st_mode));
  EXPECT_EQ(info[5], double(st.st_mtime));
  EXPECT_EQ(info[11], double(st.st_ino));
  EXPECT_EQ(info[12], 1.0);

  double untouched[13] = {7};
  ZQV_fileinfo(untouched, size, (path + ".missing").c_str());
  EXPECT_EQ(size[0], 0u);
  EXPECT_EQ(size[1], 0u);
  EXPECT_EQ(untouched[0], 7.0);
  std::remove(path.c_str());
}

// Every failure ends the process with status 1 after its message.
TEST(FileIODeathTest, LoadFailures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = tempPath("bad");
  auto singles = header(0x0400, {2, 2});
  singles.resize(76 + 16, 0);
  auto doubles = header(0x0800, {2, 2});
  doubles.resize(76 + 32, 0);
  auto truncated = doubles;
  truncated.resize(76 + 31);
  auto shortHeader = doubles;
  shortHeader.resize(75);
  auto badMagic = doubles;
  badMagic[3] = '1';
  auto rank0 = header(0x0800, {}, 0);
  auto rank17 = header(0x0800, {1, 1}, 17);
  auto huge = header(0x0800, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  // The last column lies beyond the capacity and is cut short in the file.
  auto cutSkip = header(0x0800, {2, 3});
  cutSkip.resize(76 + 40, 0);

  struct Case {
    const char *what;
    std::vector<unsigned char> file;
    ZQV_uint8 ndims;
    std::string message;
  } cases[] = {
      {"type", singles, 2,
       "ERROR: File '.*' has different data type than expected \\(expected type: double, "
       "file type: float\\)"},
      {"ndims", doubles, 3, "ERROR: File '.*' is expecting variable with 2 dimensions"},
      {"truncated data", truncated, 2,
       "fread\\(\\) failed in file .*zqv_codegen_fileio.c at line # [0-9]+"},
      {"short header", shortHeader, 2, "fread\\(\\): .*\nfread\\(\\) failed in file"},
      {"magic", badMagic, 2, "ERROR: File '.*' is not a valid variable file \\(no ZQV0 mark\\)"},
      {"rank 0", rank0, 2,
       "is not a valid variable file \\(the number of dimensions must be 1 to 16\\)"},
      {"rank 17", rank17, 2, "the number of dimensions must be 1 to 16"},
      {"overflow", huge, 3, "the data section is too large"},
      {"cut in a skipped part", cutSkip, 2, "fread\\(\\) failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path, c.file);
    auto load = [&] {
      double data[4];
      Extents cap(c.ndims, 2);
      Extents size(c.ndims, 0);
      loadFrom(path, 0x0800, size, cap, data);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(1), c.message);
  }
  std::remove(path.c_str());
  auto loadMissing = [&] {
    double data[4];
    Extents cap{2, 2};
    Extents size{0, 0};
    loadFrom(path + ".missing", 0x0800, size, cap, data);
  };
  EXPECT_EXIT(loadMissing(), ::testing::ExitedWithCode(1),
              "fileio_bad_[0-9]+\\.missing: Failed to open file\nfopen\\(\\) failed in file "
              ".*zqv_codegen_fileio.c at line # [0-9]+");
}

TEST(FileIODeathTest, SaveFailuresLeaveNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = tempPath("nosave");
  double d[1] = {1};
  Extents none{}, many(17, 1), wide{1, 0x100000000ull};
  EXPECT_EXIT(saveTo(path, 0x0800, many, many, d), ::testing::ExitedWithCode(1),
              "Cannot save variable: the number of dimensions must be 1 to 16");
  auto saveRank0 = [&] {
    CharName name(path);
    ZQV_save(0x0103, 2, name.size, name.size, name.text.data(), 0x0800, 0, none.data(), none.data(),
             d);
  };
  EXPECT_EXIT(saveRank0(), ::testing::ExitedWithCode(1),
              "the number of dimensions must be 1 to 16");
  EXPECT_EXIT(saveTo(path, 0x0800, wide, wide, d), ::testing::ExitedWithCode(1),
              "an extent is larger than 4294967295");
  EXPECT_FALSE(ZQV_isfile(path.c_str()));
  EXPECT_EXIT(saveTo("/nonexistent-dir/x.zqvdat", 0x0800, Extents{1}, Extents{1}, d),
              ::testing::ExitedWithCode(1), "/nonexistent-dir/x.zqvdat: Failed to open file\n");
  // A full device: the write fails and the half-written file is removed.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EXIT(saveTo("/dev/full", 0x0800, Extents{1}, Extents{1}, d),
                ::testing::ExitedWithCode(1), "fwrite\\(\\): .*\nfwrite\\(\\) failed in file");
  }
}

TEST(FileIO, EmptyMatrixSavesHeaderOnly) {
  std::string path = tempPath("empty");
  Extents size{0, 5}, cap{4, 5};
  double data[20] = {0};
  saveTo(path, 0x0800, size, cap, data);
  EXPECT_EQ(readBytes(path), header(0x0800, {0, 5}));
  Extents got{9, 9};
  loadFrom(path, 0x0800, got, cap, data);
  EXPECT_EQ(got, (Extents{0, 5}));
  std::remove(path.c_str());
}

} // namespace
