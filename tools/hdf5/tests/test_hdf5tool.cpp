// Unit tests of zqv-hdf5's helpers: the datatype table, element texts, the
// MATLAB array writer, name checks and the temporary output file.
#include "tools/hdf5/Datatype.h"
#include "tools/hdf5/Hdf5Commands.h"
#include "tools/hdf5/MatlabHD5FReader.h"
#include "qblib2/Misc/TempOutputFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the helpers without opening an HDF5 file: the lookups and element texts are called
// directly, and the array writer gets raw bytes and extents through outarray and bytes, its output
// being compared character by character. Number texts are also parsed back, so that a loss of
// precision shows. The output file tests work on real paths from tempName and use fileExists to
// see what is left after a commit, a plain destruction or a process exit.
bool fileExists(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The process id keeps test processes that run at the same time apart; within one process each
// test must pass its own n.
std::string tempName(const std::string &n) {
  return std::string(ZQV_TEST_BINARY_DIR) + "/hdf5tool_" + n + "_" + std::to_string(getpid());
}

TEST(Datatype, TableOrderAndLookups) {
  const char *names[] = {"single", "double", "int8",   "uint8", "int16",   "uint16", "int32",
                         "uint32", "int64",  "uint64", "char",  "logical", "struct"};
  // The loop runs to kDatatypeRows and indexes names, so a row added to the table needs its name
  // added here at the same position.
  for (std::size_t i = 0; i < kDatatypeRows; ++i)
    EXPECT_EQ(g_Datatype[i].name, names[i]);
  // Both lookups must return the same row, not merely equal ones, as pointers are compared.
  EXPECT_EQ(findDatatypeByCode(1025), findDatatypeByName("int32"));
  EXPECT_EQ(findDatatypeByName("Int32"), nullptr);
  EXPECT_EQ(findDatatypeByName("struct"), nullptr); // never an element type
  EXPECT_EQ(findDatatypeByCode(0), nullptr);
  EXPECT_EQ(findDatatypeByCode(0x0880), nullptr);
  // The class lookup accepts "struct" although the element type lookup above refuses it, so the
  // two are not interchangeable.
  EXPECT_NE(findMatlabClass("struct"), nullptr);
  EXPECT_EQ(findMatlabClass("cell"), nullptr);
  EXPECT_STREQ(findDatatypeByName("int16")->scilabPrecision, "16");
  // A null precision is a valid entry, so users of the field must test it before reading it as a
  // string.
  EXPECT_EQ(findDatatypeByName("double")->scilabPrecision, nullptr);
  EXPECT_EQ(findDatatypeByName("logical")->scilabClass, "boolean");
}

TEST(Datatype, ElementTextsReadBackExactly) {
  // The fixed seed gives the same bit patterns in every run, so a failure can be repeated. Random
  // bits reach all exponents, including subnormals, which random values from a range would hardly
  // do.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    // NaN never compares equal to itself, so NaN and the infinities are left to the table of
    // special values below.
    if (!std::isfinite(d))
      continue;
    std::string t = matlab_to_string<double>(&d);
    ASSERT_EQ(std::strtod(t.c_str(), nullptr), d) << t;
    float f;
    std::uint32_t fb = std::uint32_t(bits);
    std::memcpy(&f, &fb, 4);
    if (!std::isfinite(f))
      continue;
    // Read as a double and rounded to single, as single(...) does.
    std::string ft = matlab_to_string<float>(&f);
    ASSERT_EQ(float(std::strtod(ft.c_str(), nullptr)), f) << ft;
  }
  // The sign of -0.0 needs a text comparison, because == treats 0 and -0 as equal and would accept
  // "0".
  double special[] = {NAN, INFINITY, -INFINITY, -0.0, 5.0, 0.1};
  const char *texts[] = {"NaN", "Inf", "-Inf", "-0", "5", "0.1"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(matlab_to_string<double>(&special[i]), texts[i]);
}

// Evaluates "T(h)*T(4294967296)+T(l)" or a plain decimal, as MATLAB would.
template <typename T> T evalSplit(const std::string &t) {
  if (t.find('*') == std::string::npos)
    return T(std::stoll(t.c_str()));
  // Returns the text after the next parenthesis at or behind from; stoll and stoull then stop at
  // the closing one.
  auto num = [&](std::size_t from) { return t.substr(t.find('(', from) + 1); };
  long long h = std::stoll(num(0));
  // Starting at '+' skips the parenthesis of the constant factor. For
  // "uint64(2097152)*uint64(4294967296)+uint64(1)", h is 2097152 and l is 1, which gives 2^21 *
  // 2^32 + 1 = 9007199254740993.
  unsigned long long l = std::stoull(num(t.find('+')));
  return T(h) * T(4294967296ull) + T(l);
}

TEST(Datatype, SixtyFourBitIntegersAboveTwoPow53) {
  std::int64_t s[] = {std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(),
                      (std::int64_t(1) << 53) + 1,
                      -(std::int64_t(1) << 53) - 1,
                      std::int64_t(1) << 53,
                      -7};
  for (auto v : s) {
    std::string t = matlab_to_string<std::int64_t>(&v);
    EXPECT_EQ(t.find(' '), std::string::npos) << t; // one element of a row
    EXPECT_EQ(evalSplit<std::int64_t>(t), v) << t;
  }
  // 2^53 is still exact as a double and stays a plain decimal; 2^53 + 1 is the first integer that
  // is not, and so must be split.
  EXPECT_EQ(matlab_to_string<std::int64_t>(&s[4]), "9007199254740992");
  std::uint64_t u[] = {std::numeric_limits<std::uint64_t>::max(), (std::uint64_t(1) << 53) + 1};
  EXPECT_EQ(matlab_to_string<std::uint64_t>(&u[0]),
            "uint64(4294967295)*uint64(4294967296)+uint64(4294967295)");
  EXPECT_EQ(matlab_to_string<std::uint64_t>(&u[1]), "uint64(2097152)*uint64(4294967296)+uint64(1)");
}

TEST(Names, MatlabIdentifiers) {
  // The pair of 63 and 64 characters pins the length limit, and the last case shows that bytes
  // outside ASCII do not count as letters.
  struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"a", true},
      {"abc_12", true},
      {std::string(63, 'x'), true},
      {std::string(64, 'x'), false},
      {"", false},
      {"1a", false},
      {"_a", false},
      {"a-b", false},
      {"a b", false},
      {"a;system('x')", false},
      {"a.b", false},
      {"\xc3\xa9", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isMatlabIdentifier(c.name), c.ok) << c.name;
}

TEST(Names, FindAndReplaceAllContinuesAfterTheInsertedText) {
  struct {
    std::string text, from, to, out;
  } cases[] = {
      {"data/in.h5/a", ".", "_", "data/in_h5/a"},
      {"a.b.c", ".", "..", "a..b..c"}, // no endless loop on a growing text
      {"xxx", "x", "", ""},
      {"abc", "", "_", "abc"},
  };
  // Each case is copied because the replacement changes its text in place. In "a.b.c" the first
  // dot is at 1, two characters are inserted, and the search goes on at 3, behind them.
  for (auto c : cases) {
    findAndReplaceAll(c.text, c.from, c.to);
    EXPECT_EQ(c.text, c.out);
  }
}

std::string outarray(const SDatatype &row, const std::vector<unsigned char> &data,
                     const std::vector<hsize_t> &extents) {
  std::ostringstream os;
  // -1 is not a valid HDF5 handle, so the writer has to manage with the data, extents and row
  // passed in. The index starts empty, with no dimension fixed yet.
  CMatlabHD5FReader reader(-1);
  reader.variable2m_outarray(os, "v", data, extents, {}, row);
  return os.str();
}

// Packs the values in the machine's own byte order, without padding, as the writer expects its raw
// data.
template <typename T> std::vector<unsigned char> bytes(std::initializer_list<T> v) {
  std::vector<unsigned char> b(v.size() * sizeof(T));
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

TEST(MatlabWriter, ArrayLayouts) {
  SDatatype dbl = *findMatlabClass("double");
  SDatatype i16 = *findMatlabClass("int16");
  // The row is copied so that renaming it leaves the shared table alone. It keeps the two-byte
  // elements of uint16 while the name selects the text output.
  SDatatype chr = *findDatatypeByName("uint16");
  chr.name = "char";
  // HDF5 extents {cols, rows}: element (row i, col j) at (j * rows + i).
  EXPECT_EQ(outarray(dbl, bytes<double>({5}), {1, 1}), "v =  5;\n");
  EXPECT_EQ(outarray(dbl, {}, {0, 0}), "v = [];\n");
  EXPECT_EQ(outarray(i16, {}, {0, 0}), "v = int16([]);\n");
  // The extents {2, 1} mean two columns and one row, the reverse of MATLAB's 1-by-2.
  EXPECT_EQ(outarray(i16, bytes<std::int16_t>({1, -2}), {2, 1}), "v = int16([ 1 -2]);\n");
  // Row 0 takes elements 0 and 2, row 1 takes elements 1 and 3, so the stored 1 3 2 4 prints as 1
  // 2 and 3 4.
  EXPECT_EQ(outarray(dbl, bytes<double>({1, 3, 2, 4}), {2, 2}), "v = [\n\t 1 2\n\t 3 4\n];\n");
  // A column: one element per row line.
  EXPECT_EQ(outarray(dbl, bytes<double>({1, 2}), {1, 2}), "v = [\n\t 1\n\t 2\n];\n");
  // 2-by-1-by-2 (MATLAB): pages, the third dimension varying fastest.
  EXPECT_EQ(outarray(dbl, bytes<double>({1, 2, 3, 4}), {2, 1, 2}),
            "v(:,:,1) = [\n\t 1\n\t 2\n];\nv(:,:,2) = [\n\t 3\n\t 4\n];\n");
  // 1x1x2x2: the last index slowest.
  EXPECT_EQ(outarray(dbl, bytes<double>({1, 2, 3, 4}), {2, 2, 1, 1}),
            "v(:,:,1,1) =  1;\nv(:,:,2,1) =  2;\nv(:,:,1,2) =  3;\nv(:,:,2,2) =  4;\n");
  // A zero extent beyond the second writes nothing.
  EXPECT_EQ(outarray(dbl, {}, {0, 1, 1}), "");
  // Characters: text rows, doubled quotes, a control character as numbers.
  EXPECT_EQ(outarray(chr, bytes<std::uint16_t>({'i', 't', '\'', 's'}), {4, 1}), "v =  'it''s';\n");
  // One character that cannot be printed as text turns its whole row into codes, so the 'a'
  // becomes 97 as well.
  EXPECT_EQ(outarray(chr, bytes<std::uint16_t>({'a', 9}), {2, 1}), "v = char([ 97 9]);\n");
  EXPECT_EQ(outarray(chr, bytes<std::uint16_t>({'a', 0xE9}), {2, 1}), "v = char([ 97 233]);\n");
  EXPECT_EQ(outarray(chr, {}, {0, 1}), "v =  '';\n");
  // The choice is made for each row: 'a' and 'b' stay text while 1 and 2 become numbers. MATLAB
  // still makes the joined array char, since one part is char.
  EXPECT_EQ(outarray(chr, bytes<std::uint16_t>({'a', 1, 'b', 2}), {2, 2}),
            "v = [\n\t 'ab'\n\t 1 2\n];\n");
}

TEST(TempOutputFile, AppearsOnlyWhenCommitted) {
  std::string target = tempName("commit");
  {
    CTempOutputFile out(target);
    // The unnamed stream closes at the end of the statement, so the content is on its way to the
    // file before commit is called.
    std::ofstream(out.tempPath()) << "x";
    EXPECT_FALSE(fileExists(target));
    EXPECT_TRUE(out.commit());
  }
  EXPECT_TRUE(fileExists(target));
  std::remove(target.c_str());

  std::string dropped = tempName("dropped");
  std::string temp;
  {
    // Leaving the block without commit must remove the temporary file; its path is saved first
    // because the object is gone when it is checked.
    CTempOutputFile out(dropped);
    temp = out.tempPath();
    std::ofstream(temp) << "x";
  }
  EXPECT_FALSE(fileExists(temp));
  EXPECT_FALSE(fileExists(dropped));

  // A directory that does not exist is reported by commit returning false, not by the constructor.
  CTempOutputFile bad(std::string(ZQV_TEST_BINARY_DIR) + "/no/such/dir/file");
  EXPECT_FALSE(bad.commit());
}

TEST(TempOutputFile, PipeOrDeviceTargetIsWrittenInPlace) {
  std::string fifo = tempName("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // The pipe is never opened here, since opening it for writing would block until a reader
    // appears.
    CTempOutputFile out(fifo);
    EXPECT_EQ(out.tempPath(), fifo);
    EXPECT_TRUE(out.commit());
  }
  {
    CTempOutputFile dropped(fifo); // not committed: still not removed
  }
  struct stat st;
  // Asserted, because st has no usable content when stat fails.
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove(fifo.c_str());
}

TEST(TempOutputFileDeathTest, RemovedWhenTheProcessExits) {
  // Forked, so the child sees the names made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string target = tempName("exit");
  // The child's variables are lost to the parent, so the child writes the path of its temporary
  // file into this marker file.
  std::string temp = target + ".marker";
  EXPECT_EXIT(
      {
        auto *out = new CTempOutputFile(target); // never destroyed
        std::ofstream(out->tempPath()) << "partial";
        std::ofstream(temp) << out->tempPath();
        fatal("Error: going away");
      },
      ::testing::ExitedWithCode(1), "Error: going away");
  std::ifstream in(temp);
  std::string tempPath;
  std::getline(in, tempPath);
  // An empty path would make the next check pass without testing anything, as no file has an empty
  // name.
  ASSERT_FALSE(tempPath.empty());
  EXPECT_FALSE(fileExists(tempPath));
  EXPECT_FALSE(fileExists(target));
  std::remove(temp.c_str());
}

} // namespace
