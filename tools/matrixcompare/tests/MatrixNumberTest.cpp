/*
 * Checks the number formatter and reader against the C library. Format calls the three ways of
 * formatting and checks that they agree, while Reference builds the same text with strtod and
 * snprintf. The tests compare the two on chosen and on random numbers, then check reading and the
 * zero test on their own.
 */
#include "tools/matrixcompare/MatrixNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string Format(const std::string &text, bool imaginary) {
  // The old content must be replaced, not appended to.
  std::string out = "previous";
  FormatMatrixNumber(text, imaginary, out);
  std::string inPlace = text;
  // Source and target are the same string here, so the formatter must not lose input that it has
  // yet to read.
  FormatMatrixNumber(inPlace, imaginary, inPlace);
  EXPECT_EQ(inPlace, out) << text;
  // The buffer form gives the same text and, on the way, the zero test.
  char buf[kMatrixNumberRoom];
  bool zero = false;
  // The returned length bounds the text, so the check does not rely on a terminating NUL.
  EXPECT_EQ(std::string(buf, FormatMatrixNumber(text, imaginary, buf, &zero)), out) << text;
  EXPECT_EQ(zero, ReadMatrixNumber(text) == 0.0) << text;
  return out;
}

// What the C library makes of the text: the definition the fast path of
// FormatMatrixNumber has to agree with.
std::string Reference(const std::string &text, bool imaginary) {
  std::string clean;
  for (char c : text) {
    // strtod would stop at a blank inside the number and does not know the exponent letter d, so
    // "- 5" becomes "-5" and "1D5" becomes "1E5". A closing "i" may stay, as strtod stops there.
    if (c != ' ')
      clean += c == 'd' ? 'e' : c == 'D' ? 'E' : c;
  }
  double value = std::strtod(clean.c_str(), nullptr);
  // Returned early because printf may print a sign for a NaN; "-nan" has to give "nan".
  if (std::isnan(value))
    return "nan";
  char buf[64];
  // The "i" after the conversion is plain text, and the plus flag forces a sign: 2 gives "+2i".
  std::snprintf(buf, sizeof buf, imaginary ? "%+.6gi" : "%.6g", value);
  return buf;
}

// With six significant digits, %g turns to an exponent below -4 or from 6 on: 123456 stays as it
// is while 1000000 gives "1e+06", and 0.0001 stays while 0.00001 gives "1e-05".
TEST(MatrixNumber, Examples) {
  struct {
    const char *text;
    bool imaginary;
    const char *expected;
  } cases[] = {
      {"  1.5000", false, "1.5"},
      {"-2.0000", false, "-2"},
      {"1.500000000000000", false, "1.5"},
      {"+ 2.0000i", true, "+2i"},
      {"- 4.5000i", true, "-4.5i"},
      {"-0", false, "-0"},
      {"-0.0000", false, "-0"},
      {"0i", true, "+0i"},
      {"-0i", true, "-0i"},
      {"   12", false, "12"},
      {"1000000", false, "1e+06"},
      {"123456", false, "123456"},
      {"1234567", false, "1.23457e+06"},
      {"0.0001", false, "0.0001"},
      {"0.00001", false, "1e-05"},
      {"1.2345e-3", false, "0.0012345"},
      {"3.14159265358979", false, "3.14159"},
      {"2.5000e+10", false, "2.5e+10"},
      {"1D5", false, "100000"},
      {"1d-400", false, "0"},
      {"1e400", false, "inf"},
      {"-1e400", false, "-inf"},
      {"1.", false, "1"},
      {".5", false, "0.5"},
      {"Inf", false, "inf"},
      {"-Inf", false, "-inf"},
      {"NaN", false, "nan"},
      {"-nan", false, "nan"},
      {"- 5", false, "-5"},
      {"1 2", false, "12"},
      {"1e 5", false, "100000"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Format(c.text, c.imaginary), c.expected) << c.text;
    EXPECT_EQ(Reference(c.text, c.imaginary), c.expected) << c.text;
  }
}

// Every number text the scanner can produce prints as the C library would
// print it; random texts cover the boundaries of the fast path (six digits,
// exponents -4 and 6, ties, long zero runs, huge exponents).
TEST(MatrixNumber, AgreesWithPrintf) {
  std::mt19937 rng(20261231);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto digits = [&](int n) {
    std::string s;
    // About 40 percent of the digits are zeros, which makes zero runs and trailing zeros common.
    for (int i = 0; i < n; ++i)
      s += char('0' + (pick(3) == 0 ? 0 : pick(10)));
    return s;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string text(size_t(pick(3)), ' ');
    switch (pick(4)) {
    case 1:
      text += '-';
      break;
    case 2:
      text += "+";
      text += std::string(size_t(pick(2)), ' ');
      break;
    default:
      break;
    }
    std::string intPart = digits(pick(10));
    std::string fracPart = digits(pick(10));
    // One fraction in ten gets up to 399 leading zeros, enough to push a value below the range of
    // a double.
    if (pick(10) == 0)
      fracPart = std::string(size_t(pick(400)), '0') + fracPart;
    bool point = pick(2) == 0;
    // This and the next check make sure that at least one digit is there, so neither an empty
    // number nor a lone "." is tested.
    if (!point && intPart.empty())
      intPart = digits(1 + pick(8));
    if (point && intPart.empty() && fracPart.empty())
      fracPart = digits(1 + pick(3));
    text += intPart;
    if (point)
      text += "." + fracPart;
    if (pick(3) == 0) {
      text += "eEdD"[pick(4)];
      if (pick(2))
        text += "+-"[pick(2)];
      // A quarter of the exponents go up to 399, beyond what a double holds, so results of "inf"
      // and 0 are covered too.
      text += std::to_string(pick(4) == 0 ? pick(400) : pick(12));
    }
    bool imaginary = pick(4) == 0;
    if (imaginary)
      text += 'i';
    ASSERT_EQ(Format(text, imaginary), Reference(text, imaginary)) << '"' << text << '"';
  }
}

TEST(MatrixNumber, ReadsLikeStrtod) {
  EXPECT_EQ(ReadMatrixNumber("- 2.5d1i"), -25.0);
  EXPECT_EQ(ReadMatrixNumber("  0.000"), 0.0);
  // -0.0 equals 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(ReadMatrixNumber("-0")));
  EXPECT_TRUE(std::isnan(ReadMatrixNumber("NaN")));
}

// The zero test agrees with reading the value, on chosen texts and on
// random ones made of number characters.
TEST(MatrixNumber, ZeroTestAgreesWithReading) {
  // Looking for a nonzero digit is not enough: "1e-400" has one but reads as zero, while
  // "0.0001e-300" is tiny and still not zero.
  for (const char *t : {"0", "-0", "+0i", " 0.000", "0e999", "1e-400", "0.0001e-300", "1e-300", "5",
                        "-0.5i", "NaN", "-Inf", "1 0", "0 .0 1", "1d-5", "1e", "00.00e-7"})
    EXPECT_EQ(IsMatrixNumberZero(t), ReadMatrixNumber(t) == 0.0) << t;
  std::mt19937 rng(7);
  // Four of the 15 characters are "0", so zero values come up often; many of the texts are no
  // proper numbers, and the two functions must agree on those as well.
  const char alphabet[] = "0000123.eEdD+- ";
  for (int i = 0; i < 200000; ++i) {
    std::string t;
    for (int n = int(rng() % 12) + 1; n > 0; --n)
      t += alphabet[rng() % (sizeof alphabet - 1)];
    ASSERT_EQ(IsMatrixNumberZero(t), ReadMatrixNumber(t) == 0.0) << '"' << t << '"';
  }
}

} // namespace
