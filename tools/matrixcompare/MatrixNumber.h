// Number texts of the console normaliser: read as the C library reads them,
// reprinted with six significant digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with every space removed and "d"/"D" exponents spelt "e"/"E",
// its leading part read with strtod.
double ReadMatrixNumber(std::string_view text);
// Whether ReadMatrixNumber(text) is zero, mostly without reading the value:
// a mantissa of zeros is zero, one with a nonzero digit and a modest
// exponent is not; the rest is read.
bool IsMatrixNumberZero(std::string_view text);

// The normal text of a number token: "nan" for a NaN, otherwise the value
// printed with "%+.6gi" when imaginary, else with "%.6g". `out` may be
// `text` itself.
void FormatMatrixNumber(const std::string &text, bool imaginary, std::string &out);
// The same text written to `out`, which has room for kMatrixNumberRoom
// bytes; returns its length. Given `zero`, sets it to
// IsMatrixNumberZero(text), mostly found on the way.
constexpr size_t kMatrixNumberRoom = 64;
size_t FormatMatrixNumber(std::string_view text, bool imaginary, char *out, bool *zero = nullptr);

// Where the parts of a number text lie, as the scanner finds them on its
// way: the digits before the point and after it (both empty runs at the
// end of the first when there is no point), the exponent after its letter
// (sign and digits; null when there is none).
struct SNumberShape {
  const char *intBegin, *intEnd, *fracBegin, *fracEnd;
  const char *exponent, *exponentEnd;
  bool negative, imaginary;
};
// The same text for a number whose shape is known, without reading it again.
size_t FormatMatrixNumber(std::string_view text, const SNumberShape &shape, char *out,
                          bool *zero = nullptr);
