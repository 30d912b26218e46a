/*
 * Runs CMatrixLexer over short texts, long words and random input, and compares the tokens as
 * pairs of kind and text. Scan drives the lexer until Next returns 0 and collects the echo stream,
 * where carriage returns that belong to no token end up. A table of cases fixes how numbers,
 * blanks, words and line ends are told apart. The last test scans each random text with the
 * shortcut and with the tables alone, from memory and from a file, and wants the same tokens and
 * echo each time.
 */
#include "tools/matrixcompare/MatrixLexer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// Short names keep the expected token lists below readable.
const int W = TOKEN_WORD, B = TOKEN_BLANK, I = TOKEN_INTEGER, N = TOKEN_NUMBER, E = TOKEN_EOL;

// Scans `input`; what the scanner echoes goes to *echoed.
Tokens Scan(const std::string &input, std::string *echoed = nullptr) {
  // The echo goes to a temporary file so that it can be read back after the scan.
  FILE *echo = std::tmpfile();
  Tokens tokens;
  {
    // The block ends the lexer's life before the echo file is read and closed.
    CMatrixLexer lexer(input.data(), input.size(), echo);
    while (int kind = lexer.Next())
      tokens.emplace_back(kind, lexer.value().text);
    EXPECT_EQ(lexer.Next(), 0) << "a second call after the end returns 0 again";
  }
  if (echoed) {
    // A stream that was written must be repositioned before it is read; rewind does that and goes
    // back to the first byte.
    std::rewind(echo);
    echoed->clear();
    for (int c; (c = std::fgetc(echo)) != EOF;)
      *echoed += char(c);
  }
  std::fclose(echo);
  return tokens;
}

// The input is a std::string, not a C string, so that a case can hold NUL bytes; such a case has
// to give its length, as NulIsWordCharacter does.
struct SLexCase {
  const char *name;
  std::string input;
  Tokens expected;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const SLexCase &c, std::ostream *os) { *os << c.name; }

class MatrixLexerTable : public ::testing::TestWithParam<SLexCase> {};

TEST_P(MatrixLexerTable, Tokens) { EXPECT_EQ(Scan(GetParam().input), GetParam().expected); }

// Some rules the cases fix together: a number counts as one only before certain separators, so "1"
// is an integer before a space but a word before "[", a tab or the end of the text. Spaces before
// an unsigned number belong to it ("   12" is one token), while those before a sign are a blank of
// their own ("  -5" gives "  " and "-5"). Blanks before a line end are part of the line end.
const SLexCase kLexCases[] = {
    {"ComplexNumberBeforeBracket",
     "  -3.5e+2i ]",
     {{B, "  "}, {N, "-3.5e+2i"}, {B, " "}, {W, "]"}}},
    {"TrailingPoint", "1.\n", {{N, "1."}, {E, "\n"}}},
    {"LeadingPoint", ".5 \n", {{N, ".5"}, {E, " \n"}}},
    {"ImaginaryInteger", "5i \n", {{I, "5i"}, {E, " \n"}}},
    {"BlanksAndCrBelongToLineEnd", "x \t \r\n", {{W, "x"}, {E, " \t \r\n"}}},
    {"NaNBeforeColon", "NaN:\n", {{N, "NaN"}, {W, ":"}, {E, "\n"}}},
    {"NumberAtEndOfFileIsWord", "x\n12", {{W, "x"}, {E, "\n"}, {W, "12"}}},
    {"IntegerBeforeColonAndSpace", "1: x\n", {{I, "1"}, {W, ":"}, {B, " "}, {W, "x"}, {E, "\n"}}},
    {"RangeIsOneWord", "1:5\n", {{W, "1:5"}, {E, "\n"}}},
    {"NumberBeforeTabIsWord", "12\t3\n", {{W, "12"}, {B, "\t"}, {I, "3"}, {E, "\n"}}},
    {"SpacesThenNumberBeforeTab", "  12\t\n", {{B, "  "}, {W, "12"}, {E, "\t\n"}}},
    {"NumberBeforeBracketIsWord", "[1 2]\n", {{W, "["}, {I, "1"}, {I, " 2"}, {W, "]"}, {E, "\n"}}},
    {"OpenBracketStopsNumber", "1[\n", {{W, "1"}, {W, "["}, {E, "\n"}}},
    {"PlusInfIsWord", "+Inf \n", {{W, "+Inf"}, {E, " \n"}}},
    {"MinusInfIsNumber", "-Inf\n", {{N, "-Inf"}, {E, "\n"}}},
    {"LowerCaseInfAndNan", "inf -nan\n", {{N, "inf"}, {B, " "}, {N, "-nan"}, {E, "\n"}}},
    {"SpacesBeforeInfAreBlank", "  Inf\n", {{B, "  "}, {N, "Inf"}, {E, "\n"}}},
    {"PlusNaNIsWord", "+NaN\n", {{W, "+NaN"}, {E, "\n"}}},
    {"InfWithImaginarySuffixIsWord", "Infi\n", {{W, "Infi"}, {E, "\n"}}},
    {"LongerWordWins", "Info\n", {{W, "Info"}, {E, "\n"}}},
    {"ExponentWithoutDigitsIsWord", "1e \n", {{W, "1e"}, {E, " \n"}}},
    {"FortranExponents", "1D5 2d-3i\n", {{N, "1D5"}, {N, " 2d-3i"}, {E, "\n"}}},
    {"SignSpaceDigitIsOneInteger", "- 5\n", {{I, "- 5"}, {E, "\n"}}},
    {"SpacesAbsorbedByInteger", "   12\n", {{I, "   12"}, {E, "\n"}}},
    {"SpacesBeforeSignAreBlank", "  -5\n", {{B, "  "}, {I, "-5"}, {E, "\n"}}},
    {"PlusSignNumber", "+ 2.0000i\n", {{N, "+ 2.0000i"}, {E, "\n"}}},
    {"ColumnsHeader",
     " Columns 1 through 16:\n",
     {{B, " "},
      {W, "Columns"},
      {I, " 1"},
      {B, " "},
      {W, "through"},
      {I, " 16"},
      {W, ":"},
      {E, "\n"}}},
    {"HighBytesAreWordCharacters",
     "\xc3\xa9t\xc3\xa9 1\n",
     {{W, "\xc3\xa9t\xc3\xa9"}, {I, " 1"}, {E, "\n"}}},
    {"VerticalTabAndFormFeedAreBlanks", "a\v\fb\n", {{W, "a"}, {B, "\v\f"}, {W, "b"}, {E, "\n"}}},
    {"EmptyInput", "", {}},
    {"OnlyLineEnds", "\n\r\n", {{E, "\n"}, {E, "\r\n"}}},
    {"NulIsWordCharacter", std::string("a\0b\n", 4), {{W, std::string("a\0b", 3)}, {E, "\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatrixLexerTable, ::testing::ValuesIn(kLexCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A carriage return that ends no line is no token: it goes straight to the
// echo stream, and the blanks before it stay a blank token.
TEST(MatrixLexer, LoneCarriageReturnIsEchoed) {
  std::string echoed;
  // The return between the two blank runs goes to the echo, yet it still parts them: two blank
  // tokens of two spaces come out, not one of four.
  Tokens tokens = Scan("ab\rcd  \r  x\n", &echoed);
  EXPECT_EQ(echoed, "\r\r");
  Tokens expected = {{W, "ab"}, {W, "cd"}, {B, "  "}, {B, "  "}, {W, "x"}, {E, "\n"}};
  EXPECT_EQ(tokens, expected);
}

// Tokens longer than the scanner's buffer still come out whole.
TEST(MatrixLexer, LongTokensCrossBufferRefills) {
  std::string word(100000, 'w');
  // The digits check that a number, too, survives the refills: its leading space and all 50000
  // digits must come back as one integer token.
  std::string digits(50000, '7');
  std::string input = word + " " + digits + "\n";
  FILE *in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  // This constructor reads from a stream, so the text arrives in pieces; the one Scan uses takes
  // the whole text from memory.
  CMatrixLexer lexer(in);
  Tokens tokens;
  while (int kind = lexer.Next())
    tokens.emplace_back(kind, lexer.value().text);
  std::fclose(in);
  Tokens expected = {{W, word}, {I, " " + digits}, {E, "\n"}};
  EXPECT_EQ(tokens, expected);
}

// NUL bytes are word characters; long words full of them come back whole,
// read from a file (across buffer refills) or from memory.
TEST(MatrixLexer, NulBytesInLongWords) {
  std::string word;
  // Two bytes of every three are NUL and the third is 1, so code that took a NUL for the end of
  // the text would cut the word after its first byte.
  for (int i = 0; i < 200000; ++i)
    word += i % 3 ? '\0' : '\x01';
  std::string input = word + " 5\n" + std::string(3, '\0') + "\n";
  // The last line is made of NUL bytes alone and must still be a word, not the end of the input.
  Tokens expected = {{W, word}, {I, " 5"}, {E, "\n"}, {W, std::string(3, '\0')}, {E, "\n"}};
  EXPECT_EQ(Scan(input), expected);
  FILE *in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  Tokens tokens;
  {
    CMatrixLexer lexer(in);
    while (int kind = lexer.Next())
      tokens.emplace_back(kind, lexer.value().text);
  }
  std::fclose(in);
  EXPECT_EQ(tokens, expected);
}

// Random texts of number, blank, line-end and word characters: the
// scanner gives the tokens and echo of its tables alone, from memory and
// from a file (whose buffer refills fall anywhere in a token).
TEST(MatrixLexer, ShortcutSameAsTables) {
  // Each piece is appended as a C string, so none can bring in a NUL; the loop below adds those
  // itself. Four bytes just hold "Inf" and its terminator.
  const char pieces[][4] = {" ", " ", "  ", "\t",  "\v",  "\r", "\n",   "\r\n", "+", "-",
                            ".", "0", "1",  "25",  "e",   "E",  "d",    "D",    "i", "]",
                            "[", ":", "x",  "Inf", "NaN", "nf", "\x01", "\xe9"};
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 rng(5);
  // Scans `memory` if it is given, otherwise `in` from its current position, so the caller has to
  // rewind the file first. The echo replaces what `echoed` held.
  auto scan = [](FILE *in, const std::string *memory, bool tablesOnly, std::string &echoed) {
    FILE *echo = std::tmpfile();
    Tokens tokens;
    {
      std::unique_ptr<CMatrixLexer> lexer =
          memory ? std::make_unique<CMatrixLexer>(memory->data(), memory->size(), echo)
                 : std::make_unique<CMatrixLexer>(in, echo);
      // Set before the first call of Next, so that no token of this scan comes from the shortcut.
      if (tablesOnly)
        lexer->UseTablesOnly();
      while (int kind = lexer->Next())
        tokens.emplace_back(kind, lexer->value().text);
    }
    std::rewind(echo);
    echoed.clear();
    for (int c; (c = std::fgetc(echo)) != EOF;)
      echoed += char(c);
    std::fclose(echo);
    return tokens;
  };
  for (int round = 0; round < 300; ++round) {
    std::string input;
    // Every tenth round is long enough to go through many tokens; the others have fewer than 60
    // bytes to start from and may be empty.
    const size_t length = round % 10 == 0 ? 40000 : rng() % 60;
    while (input.size() < length) {
      input += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      if (rng() % 50 == 0)
        input += '\0';
    }
    // Now and then a word longer than the scanner's buffer, of bytes that
    // numbers are made of too; at the start, in the middle, at the end.
    if (round % 10 == 5) {
      const char bytes[] = "x7.:e-i\x01";
      std::string word;
      // The word has 10000 to 69999 bytes; `sizeof bytes - 1` leaves out the literal's terminating
      // NUL.
      for (size_t n = 10000 + rng() % 60000; n > 0; --n)
        word += bytes[rng() % (sizeof bytes - 1)];
      // Rounds 5, 35, 65 and so on put the word at the start, rounds 15, 45, 75 at the end, and
      // rounds 25, 55, 85 in the middle.
      const size_t at = round % 30 == 5 ? 0 : round % 30 == 15 ? input.size() : input.size() / 2;
      input.insert(at, word);
    }
    std::string echoTables, echoed;
    // The tables' tokens and echo from memory are the yardstick for the three scans that follow.
    const Tokens expected = scan(nullptr, &input, true, echoTables);
    ASSERT_EQ(scan(nullptr, &input, false, echoed), expected) << input;
    ASSERT_EQ(echoed, echoTables);
    FILE *in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    for (bool tablesOnly : {true, false}) {
      // The scan before left the file at its end, or the writing did; rewind also clears the
      // end-of-file mark.
      std::rewind(in);
      ASSERT_EQ(scan(in, nullptr, tablesOnly, echoed), expected) << input;
      ASSERT_EQ(echoed, echoTables);
    }
    std::fclose(in);
  }
}

} // namespace
