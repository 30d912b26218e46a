/*
 * Exercises number formatting that must read back to the same value, string repetition, and file
 * helpers for copying, existence checks and include scanning. The formatting tests go from fixed
 * texts to random bit patterns and capture stderr, because an inexact result is reported there as
 * a warning. The file tests work in a scratch directory that their fixture makes before and
 * removes after each test.
 */
#include "CodeGen/Basic/Misc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(FormatExact, FixedExamples) {
  EXPECT_EQ(format_exact(0.234), "0.234");
  EXPECT_EQ(format_exact(-0.0), "-0");
  EXPECT_EQ(format_exact(0.0), "0");
  EXPECT_EQ(format_exact(1.0), "1");
  EXPECT_EQ(format_exact(1e300), "1e+300");
  // The float overload has to read back only as a float; the same value widened to double would
  // need many more digits.
  EXPECT_EQ(format_exact(0.00625f), "0.00625");
  EXPECT_EQ(format_flt_exact(0.1f), "0.1");
  EXPECT_EQ(format_dbl_exact(0.1), "0.1");
  EXPECT_EQ(format_exact(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(format_exact(-std::numeric_limits<float>::infinity()), "-inf");
  // Six digits while they read back, else sixteen or seventeen (floats:
  // seven, eight or nine), in the notation a stream chooses for them.
  EXPECT_EQ(format_exact(100000.0), "100000");
  EXPECT_EQ(format_exact(1e-05), "1e-05");
  EXPECT_EQ(format_exact(1234567.0), "1234567");
  EXPECT_EQ(format_exact(123456.7), "123456.7");
  EXPECT_EQ(format_exact(2.0 / 3), "0.6666666666666666");
  // Sixteen digits would print 0.3, which reads back as a different double, so the seventeenth is
  // needed.
  EXPECT_EQ(format_exact(0.1 + 0.2), "0.30000000000000004");
  // Six and seven digits give 1.67772e+07 and 1.677722e+07, neither of which reads back; eight do.
  EXPECT_EQ(format_exact(16777216.0f), "16777216");
  EXPECT_EQ(format_exact(1.5e-7f), "1.5e-07");
  for (double d : {1.0 / 3, std::nextafter(1.0, 2.0), std::nextafter(1e-8, 1.0)}) {
    const std::string s = format_exact(d);
    EXPECT_GT(s.size(), 10u) << s;
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
  }
}

TEST(FormatExact, FloatsNeedingNineDigitsAreExact) {
  // Find floats that eight significant digits do not identify.
  std::mt19937 rng(5);
  int found = 0;
  // The try limit keeps the loop finite, and the count check after it fails the test if too few
  // samples turned up.
  for (int tries = 0; found < 20 && tries < 1000000; ++tries) {
    // Between 8 and 16 neighbouring floats are 2^-20 apart, about 0.95e-6, while eight digits
    // above 10 step by 1e-6, so some floats have to share an eight-digit text.
    const float f = std::uniform_real_distribution<float>(10.0f, 16.0f)(rng);
    std::ostringstream os;
    os.precision(8);
    os << f;
    if (std::strtof(os.str().c_str(), nullptr) == f)
      continue;
    ++found;
    testing::internal::CaptureStderr();
    const std::string s = format_exact(f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << s;
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
    // Nine digits and the point make ten characters. The ninth digit cannot be a dropped zero,
    // since eight digits would then have read back.
    EXPECT_EQ(s.size(), 10u) << s; // nine digits
  }
  EXPECT_EQ(found, 20);
}

TEST(FormatExact, NaNWarns) {
  testing::internal::CaptureStderr();
  const std::string s = format_exact(std::numeric_limits<double>::quiet_NaN());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(s.find("nan"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(err.rfind("Warning: Output of float-point number is not exact: " + s + "\n0000X: ", 0),
            0u)
      << err;
  // The quiet NaN is 0x7FF8000000000000 and the dump shows memory order, so these bytes expect a
  // little-endian machine.
  EXPECT_NE(err.find(" 00 00 00 00  00 00 F8 7F |"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  format_exact(std::numeric_limits<float>::quiet_NaN());
  EXPECT_NE(testing::internal::GetCapturedStderr().find(" 00 00 C0 7F "), std::string::npos);
}

// Copies the bytes instead of casting a pointer, which would break the aliasing rules. U must be
// at least as large as T, since sizeof(T) bytes are read from it.
template <class T, class U> T fromBits(U bits) {
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(FormatExact, RandomValuesReadBackExactly) {
  std::mt19937_64 rng(2024);
  testing::internal::CaptureStderr();
  // Shared by both loops: ten failures stop the double loop and then skip the float loop as well.
  int bad = 0;
  for (int i = 0; i < 100000 && bad < 10; ++i) {
    uint64_t bits = rng();
    // Every fourth pattern keeps just the sign and the 52 fraction bits. Random bits alone would
    // hardly ever have a zero exponent.
    if (i % 4 == 0)
      bits &= 0x800FFFFFFFFFFFFFull; // subnormal (or zero)
    const double d = fromBits<double>(bits);
    // NaN is unequal to itself and draws a warning, so it would trip both the read-back check and
    // the empty-stderr check.
    if (std::isnan(d))
      continue;
    const std::string s = format_exact(d);
    if (std::strtod(s.c_str(), nullptr) != d) {
      ADD_FAILURE() << s;
      ++bad;
    }
  }
  for (int i = 0; i < 100000 && bad < 10; ++i) {
    uint32_t bits = static_cast<uint32_t>(rng());
    if (i % 4 == 0)
      bits &= 0x807FFFFFu;
    const float f = fromBits<float>(bits);
    if (std::isnan(f))
      continue;
    const std::string s = format_exact(f);
    if (std::strtof(s.c_str(), nullptr) != f) {
      ADD_FAILURE() << s;
      ++bad;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StrRepeat, Cases) {
  EXPECT_EQ(str_repeat("ab", 3), "ababab");
  EXPECT_EQ(str_repeat("ab", 0), "");
  EXPECT_EQ(str_repeat("", 5), "");
  EXPECT_GE(str_repeat("xyz", 4).capacity(), 12u);
}

// Gives each test an empty directory. The process id in its name keeps parallel runs apart, and
// SetUp clears what an aborted run with the same id may have left.
class FileHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::path(ZQV_TEST_BINARY_DIR) / ("scratch-misc-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const fs::path &p, const std::string &bytes) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps \r\n as written, and the temporary stream closes at the end of the
    // statement, so the bytes are in the file before a test reads it.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir;
};

TEST_F(FileHelpers, CopyUnlessSame) {
  using filesystem_extension::copy_file_ifnotsame;
  using filesystem_extension::copy_ifnotsame;
  const fs::path a = dir / "a.txt";
  write(a, "A");
  // Onto itself, directly and through a link: nothing happens, no error.
  EXPECT_NO_THROW(copy_file_ifnotsame(a, a, fs::copy_options::overwrite_existing));
  fs::create_symlink(a, dir / "link.txt");
  // With no options an existing target is normally an error, as the b.txt case below shows, so
  // silence here means the link was recognised as the same file.
  EXPECT_NO_THROW(copy_file_ifnotsame(a, dir / "link.txt", fs::copy_options::none));
  EXPECT_NO_THROW(copy_ifnotsame(a, dir / "link.txt", fs::copy_options::none));
  EXPECT_EQ(read(a), "A");

  copy_file_ifnotsame(a, dir / "b.txt", fs::copy_options::none);
  EXPECT_EQ(read(dir / "b.txt"), "A");
  // An existing different target: the options decide.
  write(dir / "b.txt", "B");
  EXPECT_THROW(copy_file_ifnotsame(a, dir / "b.txt", fs::copy_options::none), fs::filesystem_error);
  copy_file_ifnotsame(a, dir / "b.txt", fs::copy_options::overwrite_existing);
  EXPECT_EQ(read(dir / "b.txt"), "A");

  write(dir / "tree" / "x" / "y.txt", "Y");
  copy_ifnotsame(dir / "tree", dir / "copy", fs::copy_options::recursive);
  EXPECT_EQ(read(dir / "copy" / "x" / "y.txt"), "Y");
  EXPECT_THROW(copy_file_ifnotsame(dir / "missing", dir / "c.txt", fs::copy_options::none),
               fs::filesystem_error);
}

TEST_F(FileHelpers, ExistsAndRemoveFilename) {
  using filesystem_extension::exists_noexcept;
  using filesystem_extension::remove_filename_copy;
  EXPECT_TRUE(exists_noexcept(dir));
  EXPECT_FALSE(exists_noexcept(dir / "none"));
  fs::create_symlink(dir / "none", dir / "dangling");
  // The link itself exists, but the check follows it to a target that does not.
  EXPECT_FALSE(exists_noexcept(dir / "dangling"));
  write(dir / "f", "");
  EXPECT_FALSE(exists_noexcept(dir / "f" / "below"));

  EXPECT_EQ(remove_filename_copy("a/b.c"), fs::path("a/"));
  // Without a directory part the result is "." and not an empty path, so it can still be used as a
  // directory.
  EXPECT_EQ(remove_filename_copy("b.c"), fs::path("."));
  EXPECT_EQ(remove_filename_copy("/x"), fs::path("/"));
}

TEST_F(FileHelpers, IncludeScan) {
  write(dir / "sub" / "a.h",
        "#include \"b.h\"\r\n#include <stdio.h>\r\n   #include   \"../c.h\"  \r\n");
  // Quoted names get the directory of the including file in front and are not normalised, so
  // "../c.h" stays "sub/../c.h". Names in angle brackets are left out.
  EXPECT_EQ(getCIncludeFiles(dir, "sub/a.h"), (std::set<std::string>{"sub/../c.h", "sub/b.h"}));

  write(dir / "n.h", "# include \"no1.h\"\n"
                     "#include \"no2.h\" // comment\n"
                     "int x; #include \"no3.h\"\n"
                     "#include\"no4.h\"\n"
                     "#include \"a.h\" \"b.h\"\n"
                     "\t#include \"/abs/x.h\"\n");
  EXPECT_EQ(getCIncludeFiles(dir, "n.h"), (std::set<std::string>{"/abs/x.h", "a.h\" \"b.h"}));

  // An absolute file name is used as it is.
  EXPECT_EQ(getCIncludeFiles("/nowhere", (dir / "sub" / "a.h").string()),
            (std::set<std::string>{(dir / "sub" / "../c.h").generic_string(),
                                   (dir / "sub" / "b.h").generic_string()}));

  // UTF-8 with a byte-order mark keeps non-ASCII names as UTF-8.
  write(dir / "u.h", "\xEF\xBB\xBF#include \"\xC3\xA4.h\"\n");
  EXPECT_EQ(getCIncludeFiles(dir, "u.h"), (std::set<std::string>{"\xC3\xA4.h"}));

  EXPECT_TRUE(getCIncludeFiles(dir, "missing.h").empty());
  // File names are never commands.
  const fs::path marker = dir / "ran";
  // If the name were handed to a shell through a pipe, touch would create the marker.
  EXPECT_TRUE(getCIncludeFiles("", "|touch '" + marker.string() + "'").empty());
  EXPECT_FALSE(fs::exists(marker));
}

} // namespace
