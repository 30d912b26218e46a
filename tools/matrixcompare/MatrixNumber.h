// Number texts of the console normaliser: read as the C library reads them,
// reprinted with six significant digits.
#pragma once

#include <string>

// The text with every space removed and "d"/"D" exponents spelt "e"/"E",
// its leading part read with strtod.
double ReadMatrixNumber(const std::string &text);

// The normal text of a number token: "nan" for a NaN, otherwise the value
// printed with "%+.6gi" when imaginary, else with "%.6g". `out` may be
// `text` itself.
void FormatMatrixNumber(const std::string &text, bool imaginary, std::string &out);
