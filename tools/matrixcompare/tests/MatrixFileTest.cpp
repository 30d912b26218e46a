#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using EType = CMatrixFile::EType;
const EType MATLAB = CMatrixFile::TYPE_MATLAB, SCILAB = CMatrixFile::TYPE_SCILAB,
            MATLAB_QTV = CMatrixFile::TYPE_MATLAB_QTV, SCILAB_QTV = CMatrixFile::TYPE_SCILAB_QTV;

std::string Normalise(EType type, const std::string &input) {
  FILE *echo = std::tmpfile();
  CMatrixFile file;
  file.type = type;
  {
    CMatrixLexer lexer(input.data(), input.size(), echo);
    file.Load(lexer);
  }
  std::fclose(echo);
  file.Patch();
  char *data = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&data, &size);
  EXPECT_TRUE(file.Store(out));
  std::fclose(out);
  std::string result(data, size);
  std::free(data);
  return result;
}

// The program's way: patched a slice of lines at a time.
std::string NormaliseSliced(EType type, const std::string &input, size_t sliceLines) {
  FILE *echo = std::tmpfile();
  std::string result;
  {
    CMatrixLexer lexer(input.data(), input.size(), echo);
    CMatrixFile::Normalise(type, lexer, result, sliceLines);
  }
  std::fclose(echo);
  return result;
}

// The program's way into a file: the text goes to a writer slice by slice.
std::string NormaliseWritten(EType type, const std::string &input, size_t sliceLines) {
  FILE *echo = std::tmpfile();
  std::string result, unused;
  {
    CMatrixLexer lexer(input.data(), input.size(), echo);
    CMatrixFile::Normalise(type, lexer, unused, sliceLines,
                           [&](const char *data, size_t size) { result.append(data, size); });
  }
  std::fclose(echo);
  EXPECT_TRUE(unused.empty());
  return result;
}

// Both ways, and slices as short as possible: all must agree.
void ExpectNormal(EType type, const std::string &input, const std::string &expected) {
  EXPECT_EQ(Normalise(type, input), expected);
  for (size_t slice : {1, 2, 4096}) {
    EXPECT_EQ(NormaliseSliced(type, input, slice), expected) << "slices of " << slice;
    EXPECT_EQ(NormaliseWritten(type, input, slice), expected) << "written, slices of " << slice;
  }
}

std::string Spaces(int n) { return std::string(size_t(n), ' '); }

struct SCase {
  const char *name;
  EType type;
  std::string input;
  std::string expected;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const SCase &c, std::ostream *os) { *os << c.name; }

class MatrixFileGolden : public ::testing::TestWithParam<SCase> {};

TEST_P(MatrixFileGolden, Output) {
  ExpectNormal(GetParam().type, GetParam().input, GetParam().expected);
}

// Expected texts are byte exact: every blank counts.
const SCase kGolden[] = {
    // All-number line: every field, the line end's too, is the longest text plus 3.
    {"RealRow", MATLAB, "  1.5000  -2.0000\n", "   1.5    -2     \n"},
    {"ComplexPairJoined", MATLAB_QTV, "x = 1.0000 + 2.0000i\n", "x =" + Spaces(13) + "1 +2i\n"},
    {"MinusZeroOfGeneratedProgram", MATLAB_QTV, "-0 -0.0\n", "    0   -0    \n"},
    {"MinusZeroImaginary", MATLAB_QTV, "1 -0i\n", "   1 +0i" + Spaces(7) + "\n"},
    {"MinusZeroOfConsoleStays", MATLAB, "-0\n", "   -0    \n"},
    {"EmptyMatrix", MATLAB, "  Empty matrix: 0-by-0\n", Spaces(22) + "\n"},
    {"EmptyArray", MATLAB, "Empty array: 0-by-3\n", Spaces(19) + "\n"},
    {"EmptyBrackets", MATLAB, "x =\n\n     []\n\n", "x =\n" + Spaces(7) + "\n"},
    {"MatlabComplexRow", MATLAB, "   1.0000 + 2.0000i   3.0000 - 4.5000i\n",
     "     1 +2i   3 -4.5i         \n"},
    {"ScilabComplexRowNotJoined", SCILAB, "--START--\n   1. + 2.i   3. - 4.5i\n",
     "       1     +2i       3   -4.5i       \n"},
    {"ScilabBannerDropped", SCILAB,
     "Scilab branch-6.1 (May  6 2023, 12:01:56)\n\n\n--START--\n x  = \n\n   1.5  -2.      0.25\n",
     " x  = \n    1.5     -2   0.25      \n"},
    {"ScilabNumberBeforeStartKeepsAll", SCILAB, "   1.\n--START--\n", "   1   \n--START--\n"},
    {"ScilabWithoutStartKeepsAll", SCILAB, "Scilab\n x = 2\n", "Scilab\n x = 2\n"},
    {"StartOnlyFilteredForScilab", MATLAB, "--START--\n", "--START--\n"},
    {"ScilabQtvZeroRealDropped", SCILAB_QTV, "0 +2i\n", "   +2i     \n"},
    {"ScilabQtvZeroImaginaryDropped", SCILAB_QTV, "1 +0i 2\n", "   1   2   \n"},
    {"ScilabQtvBothZero", SCILAB_QTV, "0 -0i\n", "   0   \n"},
    {"ScilabQtvNonZeroPairKept", SCILAB_QTV, "1 -2.5i\n", "   1 -2.5i" + Spaces(9) + "\n"},
    // Scilab quotes a displayed string and indents it by two; the program
    // writes the bare text. Blanks inside the quotes stay where they were.
    {"ScilabStringUnquoted", SCILAB, "  \"hello world\"\n", "hello world\n"},
    {"ScilabStringLeadingAndTrailingBlanks", SCILAB, "  \"  x\"\n  \"x \"\n", "  x\nx \n"},
    {"ScilabEmptyStringIsEmptyLine", SCILAB, "a\n  \"\"\nb\n", "a\nb\n"},
    {"ScilabQuotesNotAtIndentStay", SCILAB, "x \"a\"\n\"b\"\n", "x \"a\"\n\"b\"\n"},
    {"ScilabQtvQuotesStay", SCILAB_QTV, "  \"a\"\n", "  \"a\"\n"},
    // Logical rows: Scilab's and the program's indents agree.
    {"ScilabLogicalRows", SCILAB, "  T F\n  F T\n", " T F\n F T\n"},
    {"ScilabQtvLogicalRow", SCILAB_QTV, " T  F\n", " T F\n"},
    {"ScilabLogicalWithOtherWordStays", SCILAB, "  T x\n", "  T x\n"},
    {"MatlabLogicalLettersStay", MATLAB, "  T F\n", "  T F\n"},
    {"TabsBecomeSpacesTrailingBlanksKept", MATLAB, "a\tb \t \n", "a b \t \n"},
    {"CrLfLineEnd", MATLAB, "x =\r\n  1\r\n", "x =\r\n   1  \r\n"},
    // Trailing blanks of a number line fold into the line end's field.
    {"TrailingBlanksOfNumberLine", SCILAB, "--START--\n   1.   2.   3.  \n", "   1   2   3   \n"},
    {"ManyTrailingBlanksKept", MATLAB, "1 2" + Spaces(6) + "\n", "   1   2" + Spaces(6) + "\n"},
    {"WordAtEndOfFile", MATLAB, "x = 12", "x = 12"},
    {"NumberTextAtEndOfFileUntouched", MATLAB, "y\n  1.5000", "y\n  1.5000"},
    {"BlankOnlyLinesRemoved", MATLAB, "a\n   \n\t\n\nb\n", "a\nb\n"},
    {"BlanksEndingTheTextRemoved", SCILAB, "  T F\n  F T\n ", " T F\n F T\n"},
    {"InfAndNaN", MATLAB, "   Inf  -Inf   NaN\n", "    inf   -inf    nan      \n"},
    {"MixedLineKeepsFields", MATLAB, "ans = 3.1416\n", "ans = 3.1416\n"},
    {"LongNumberRounded", MATLAB, "ans = 3.141592653589793\n", "ans =" + Spaces(11) + "3.14159\n"},
    {"NarrowNumberGetsLeadingSpace", MATLAB, "[5 ]\n", "[ 5 ]\n"},
    {"ShorterNumberKeepsField", MATLAB, "v 1000000\n", "v   1e+06\n"},
    {"LongerNumberGrowsField", MATLAB, "a 1e5 b\n", "a 100000 b\n"},
    // Column blocks side by side, headers and blank lines gone; each row is
    // an all-number line of its own width.
    {"ColumnBlocksJoined", MATLAB,
     "x =\n\n  Columns 1 through 3\n\n    1    2    3\n    4    5    6\n\n"
     "  Columns 4 through 5\n\n    7    8\n    9   10\n\n",
     "x =\n   1   2   3   7   8   \n    4    5    6    9   10    \n"},
    {"NulBytesKept", MATLAB, std::string("a\0b c\n", 6), std::string("a\0b c\n", 6)},
    {"EmptyInput", MATLAB, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatrixFileGolden, ::testing::ValuesIn(kGolden),
                         [](const auto &info) { return std::string(info.param.name); });

// Column blocks of one matrix are put side by side again; the result is
// what the matrix printed in one piece gives.
struct SMergeCase {
  const char *name;
  std::string split;
  std::string whole;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const SMergeCase &c, std::ostream *os) { *os << c.name; }

class MatrixFileMerge : public ::testing::TestWithParam<SMergeCase> {};

TEST_P(MatrixFileMerge, SameAsUnsplit) {
  ExpectNormal(MATLAB, GetParam().split, Normalise(MATLAB, GetParam().whole));
  ExpectNormal(SCILAB, "--START--\n" + GetParam().split,
               Normalise(SCILAB, "--START--\n" + GetParam().whole));
}

const SMergeCase kMerges[] = {
    {"ThroughWithBlankLines",
     "x =\n\nColumns 1 through 3\n\n 1 2 3\n 4 5 6\n\nColumns 4 through 5\n\n 7 8\n 9 10\n\n",
     "x =\n\n 1 2 3 7 8\n 4 5 6 9 10\n\n"},
    {"OctaveColonHeaders", " Columns 1 through 2:\n\n   1   2\n\n Columns 3 and 4:\n\n   3   4\n\n",
     "\n   1   2   3   4\n\n"},
    {"SeparateColonToken", "Columns 1 through 8 :\n 1 2 3 4 5 6 7 8\nColumn 9\n 9\n",
     " 1 2 3 4 5 6 7 8 9\n"},
    {"SingleColumns", "Column 1\n 1\n 2\nColumn 2\n 3\n 4\nColumn 3\n 5\n 6\n", " 1 3 5\n 2 4 6\n"},
    {"BlockAtEndOfFile", "Columns 1 through 2\n 1 2\nColumns 3 through 3\n 3\n", " 1 2 3\n"},
    {"ComplexBlocks",
     "Columns 1 through 2\n\n   1.0000 + 2.0000i   3.0000 - 1.0000i\n\n"
     "Column 3\n\n   0 + 1.0000i\n\n",
     "\n   1.0000 + 2.0000i   3.0000 - 1.0000i   0 + 1.0000i\n\n"},
    // Octave's disp ends the last block without the blank line the
    // others have: at the end of the log, or with the next output after it.
    {"LastBlockAtEndWithoutBlank",
     " Columns 1 through 2:\n\n   1   2\n\n Columns 3 through 4:\n\n   3   4\n",
     "\n   1   2   3   4\n\n"},
    {"NextOutputRightAfterLastBlock",
     " Columns 1 through 2:\n\n   1   2\n   5   6\n\n Columns 3 and 4:\n\n   3   4\n   7   8\n"
     "   9\nx = 1\n",
     "\n   1   2   3   4\n   5   6   7   8\n\n   9\nx = 1\n"},
    {"OctaveSingleColumnBlock", " Columns 1 through 2:\n\n   1   2\n\n Column 3:\n\n   3\n",
     "\n   1   2   3\n\n"},
    {"TwoMatricesInARow",
     "Columns 1 through 2\n\n 1 2\n\nColumns 3 through 3\n\n 3\n\n"
     "Columns 1 through 2\n\n 4 5\n\nColumns 3 through 3\n\n 6\n\n",
     "\n 1 2 3\n\n\n 4 5 6\n\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatrixFileMerge, ::testing::ValuesIn(kMerges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MatrixFileMergeColumns, HeaderWithoutFirstBlockStaysText) {
  EXPECT_EQ(Normalise(MATLAB, "Columns 2 through 4\n 2 3 4\n"),
            "Columns 2 through 4\n   2   3   4   \n");
}

TEST(MatrixFileMergeColumns, ShorterSecondBlockNotMerged) {
  // The first header goes; the second block stays as it was.
  EXPECT_EQ(Normalise(MATLAB, "Columns 1 through 2\n 1 2\n 3 4\nColumns 3 through 3\n 5\nend\n"),
            "   1   2   \n   3   4   \nColumns 3 through 3\n   5   \nend\n");
}

TEST(MatrixFileMergeColumns, BlankLineFacingRowStopsMerge) {
  EXPECT_EQ(Normalise(MATLAB, "Columns 1 through 2\n\n 1 2\nColumns 3 through 3\n 5\n\n"),
            "   1   2   \nColumns 3 through 3\n   5   \n");
}

TEST(MatrixFileMergeColumns, WrongNextColumnEndsMatrix) {
  EXPECT_EQ(Normalise(MATLAB, "Columns 1 through 2\n 1 2\nColumns 4 through 5\n 4 5\n"),
            "   1   2   \nColumns 4 through 5\n   4   5   \n");
}

TEST(MatrixFileMergeColumns, LongerSecondBlockKeepsExtraLines) {
  EXPECT_EQ(Normalise(MATLAB, "Column 1\n 1\nColumn 2\n 2\n 7\n"), "   1   2   \n   7   \n");
}

TEST(MatrixFileMergeColumns, HeaderNeedsIntegerLastColumn) {
  EXPECT_EQ(Normalise(MATLAB, "Columns 1 through 2.5\n 1 2\n"),
            "Columns 1 through 2.5\n   1   2   \n");
}

TEST(MatrixFileMergeColumns, HugeColumnNumbersDoNotOverflow) {
  std::string in = "Columns 1 through 99999999999999999999999\n 1\n"
                   "Columns 9223372036854775807 through 9223372036854775807\n 2\n";
  EXPECT_EQ(Normalise(MATLAB, in), "   1   2   \n");
}

TEST(MatrixToken, GetInteger) {
  SToken t;
  for (auto [text, value] : {std::pair<const char *, int64_t>{"  17", 17},
                             {"- 5", -5},
                             {"5i", 5},
                             {"x", 0},
                             {"", 0},
                             {"1 2", 12},
                             {"99999999999999999999", INT64_MAX}}) {
    t.text = text;
    EXPECT_EQ(t.getInteger(), value) << text;
  }
}

} // namespace

namespace {

// A long mixed transcript: displays, wrapped matrices, complex rows, words,
// banners, blank lines and carriage returns. Patched in slices of any
// length it gives the text it gives patched whole.
TEST(MatrixFileSlices, SameAsWholeOnLongTranscript) {
  std::string pieces[] = {
      "x =\n\n",
      " Columns 1 through 3:\n\n   1.5000  -2.0000   0.2500\n   3   4   5\n\n",
      " Columns 4 and 5:\n\n   7   8\n   9   10\n\n",
      "Column 6\n\n 1\n 2\n\n",
      "   1.0000 + 2.0000i   3.0000 - 0i\n",
      "0 +2i 1 -0i -0\n",
      "ans = 3.1416\n",
      "  Empty matrix: 0-by-0\n",
      "     []\n",
      "Scilab branch\n",
      "--START--\n",
      "a\tb \t \r\n",
      "cr\r inside\n",
      "   \n",
      "\n",
  };
  unsigned state = 12345;
  for (int round = 0; round < 40; ++round) {
    std::string input;
    int count = 20 + round * 5;
    for (int i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      input += pieces[(state >> 16) % (sizeof pieces / sizeof pieces[0])];
    }
    if (round % 4 == 0)
      input += "tail 12";
    else if (round % 4 == 1)
      input += "  \r  ";
    else if (round % 4 == 2)
      input += " \r";
    for (EType type : {MATLAB, SCILAB, MATLAB_QTV, SCILAB_QTV}) {
      std::string whole = Normalise(type, input);
      for (size_t slice : {1, 2, 3, 7})
        ASSERT_EQ(NormaliseSliced(type, input, slice), whole)
            << "type " << type << " slice " << slice;
    }
  }
}

} // namespace

// Random texts made of column headers (right and wrong column numbers),
// lines of numbers (real and complex), empty lines and words: joining the
// blocks as the lines come gives the text of joining them in the whole.
TEST(MatrixFileMergeColumns, JoinedAsTheLinesComeSameAsWhole) {
  std::mt19937 rng(11);
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int column = 1;
    for (int n = int(pick(14)); n > 0; --n) {
      switch (pick(7)) {
      case 0:
      case 1: {
        int last = column + int(pick(3));
        const char *form[] = {"  Columns %d through %d\n", "  Columns %d and %d:\n",
                              " Column %d\n"};
        char buf[64];
        std::snprintf(buf, sizeof buf, form[pick(3)], pick(5) == 0 ? column + 1 : column, last);
        text += buf;
        column = pick(4) == 0 ? 1 : last + 1;
        break;
      }
      case 2:
      case 3:
        for (int k = int(pick(3)) + 1; k > 0; --k)
          text += pick(3) == 0 ? "   1.5000 + 2.0000i   0 - 1i" : "   1.5000   -2.2500";
        text += "\n";
        break;
      case 4:
        text += "\n";
        break;
      case 5:
        text += "ans =\n";
        break;
      default:
        text += "   7";
        break;
      }
    }
    for (EType type : {MATLAB, SCILAB}) {
      const std::string whole = Normalise(type, text);
      for (size_t slice : {1, 3}) {
        ASSERT_EQ(NormaliseSliced(type, text, slice), whole) << type << " " << slice << "\n"
                                                             << text;
        ASSERT_EQ(NormaliseWritten(type, text, slice), whole) << type << " " << slice << "\n"
                                                              << text;
      }
    }
  }
}

// Random lines of numbers (real, complex, zero parts, signed zeros, Inf,
// NaN, exponents, lone imaginary parts), some with a word in them: packed as
// they are read, they give the text of the steps on their tokens.
TEST(MatrixFileNumberLines, PackedAsReadSameAsSteps) {
  const char *numbers[] = {"0",     "-0",  "+0i",   "-0i",  "0i",      "1.5",
                           "-2.25", "+3i", "-4.5i", "1e-3", "2.5d2i",  "0.000",
                           "-0.0i", "Inf", "-Inf",  "NaN",  "1234567", "0.1234567i",
                           "7.",    ".5i", "1e400", "0e5i"};
  const char *gaps[] = {" ", "  ", "   ", " + ", " - ", "\t"};
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int line = int(rng() % 4) + 1; line > 0; --line) {
      for (int n = int(rng() % 8) + 1; n > 0; --n) {
        text += gaps[rng() % (sizeof gaps / sizeof gaps[0])];
        text += numbers[rng() % (sizeof numbers / sizeof numbers[0])];
      }
      if (rng() % 8 == 0)
        text += " word";
      text += rng() % 4 == 0 ? "  \n" : "\n";
    }
    for (EType type : {MATLAB, SCILAB, MATLAB_QTV, SCILAB_QTV}) {
      const std::string whole = Normalise(type, text);
      ASSERT_EQ(NormaliseSliced(type, text, 2), whole) << type << "\n" << text;
      ASSERT_EQ(NormaliseWritten(type, text, 1), whole) << type << "\n" << text;
    }
  }
}
