// Lets GoogleTest print library strings as text rather than as a list of
// characters.
#pragma once

#include "qblib2/Types/QBString.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const TQBString<char> &s, std::ostream *os) {
  ::testing::internal::PrintStringTo(s, os);
}
inline void PrintTo(const TQBString<wchar_t> &s, std::ostream *os) {
  ::testing::internal::PrintWideStringTo(s, os);
}
inline void PrintTo(TPLCSTR<char> v, std::ostream *os) { PrintTo(TQBString<char>(v), os); }
inline void PrintTo(TPLCSTR<wchar_t> v, std::ostream *os) { PrintTo(TQBString<wchar_t>(v), os); }
