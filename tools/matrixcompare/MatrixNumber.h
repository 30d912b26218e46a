// Number texts of the console normaliser: read as the C library reads them,
// reprinted with six significant digits.
#pragma once

#include <string>

// The text with every space removed and "d"/"D" exponents spelt "e"/"E",
// its leading part read with strtod.
double ReadMatrixNumber(const std::string &text);
// Whether ReadMatrixNumber(text) is zero, mostly without reading the value:
// a mantissa of zeros is zero, one with a nonzero digit and a modest
// exponent is not; the rest is read.
bool IsMatrixNumberZero(const std::string &text);

// The normal text of a number token: "nan" for a NaN, otherwise the value
// printed with "%+.6gi" when imaginary, else with "%.6g". `out` may be
// `text` itself.
void FormatMatrixNumber(const std::string &text, bool imaginary, std::string &out);
