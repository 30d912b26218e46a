/*
 * Maps a language name such as "gnu++11" to a row of the Info table and a variant, and answers
 * from the two what the generated code may use. set comes first; the queries then combine year, C
 * or C++ family and variant. An unknown name selects row 0, whose year of -1 fails the tests for a
 * known standard.
 */
#include "CodeGen/Basic/OutLanguage.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// The row number is the language number used in Str2Lang and Lang_OpenCL, so rows must not be
// reordered without changing both.
const COutLanguage::SInfo COutLanguage::Info[8] = {
    {"Unknown", -1, false},
    {"C89/C90 (ISO/IEC 9899:1990)", 1990, false},
    {"C99 (ISO/IEC 9899:1999)", 1999, false},
    {"C11 (ISO/IEC 9899:2011)", 2011, false},
    {"C++98 (ISO/IEC 14882:1998)", 1998, true},
    {"C++03 (ISO/IEC 14882:2003)", 2003, true},
    {"C++11 (ISO/IEC 14882:2011)", 2011, true},
    {"OpenCL", 1999, false},
};

namespace {
const int Lang_OpenCL = 7;

struct SStr2Lang {
  const char *Name;
  int Lang;
};

// Names are in lower case because set lowers its input before comparing. The variant prefixes are
// stripped there and need no entries.
const SStr2Lang Str2Lang[] = {
    {"c90", 1},   {"c89", 1},   {"iso9899:1990", 1}, {"iso9899:199409", 1},
    {"c99", 2},   {"c9x", 2},   {"iso9899:1999", 2}, {"iso9899:199x", 2},
    {"c11", 3},   {"c1x", 3},   {"iso9899:2011", 3}, {"c++98", 4},
    {"c++03", 5}, {"c++11", 6}, {"c++0x", 6},
};

bool startsWith(const std::string &s, const char *prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}
} // namespace

bool COutLanguage::set(std::string name) {
  for (char &c : name)
    c = (char)std::tolower((unsigned char)c);
  // Reset first, so that a failed call leaves "Unknown" and not the language set before.
  Lang = 0;
  Variant = 0;
  if (startsWith(name, "gnu++")) {
    // "gnu++11" becomes "c++11" and finds row 6.
    name.replace(0, 5, "c++");
    Variant = Variant_GNU;
  } else if (startsWith(name, "gnu")) {
    name.replace(0, 3, "c");
    Variant = Variant_GNU;
  } else if (startsWith(name, "misra-")) {
    name.erase(0, 6);
    Variant = Variant_MISRA;
  }
  for (const SStr2Lang &e : Str2Lang) {
    if (name == e.Name) {
      Lang = e.Lang;
      return true;
    }
  }
  return false;
}

const COutLanguage::SInfo &COutLanguage::getInfo() const {
  if (Lang < 0 || Lang >= (int)(sizeof(Info) / sizeof(Info[0])))
    return Info[0];
  return Info[Lang];
}

bool COutLanguage::isC(int minYear) const { return !isCPPLang() && getYear() >= minYear; }
bool COutLanguage::isCPP(int minYear) const { return isCPPLang() && getYear() >= minYear; }
bool COutLanguage::isCXX(int year) const { return getYear() <= year; }

// MISRA is tested first, so "misra-c99" gets no such comments despite its year, while "gnu90" gets
// them through its variant.
bool COutLanguage::hasSingleLineComment() const {
  if (Variant == Variant_MISRA)
    return false;
  const bool cpp = isCPPLang();
  const int y = getYear();
  if ((!cpp && y > 1998) || (cpp && y >= 0))
    return true;
  return Variant == Variant_GNU;
}

// "gnu++03" and "misra-c90" pass by variant, though their years are too early.
bool COutLanguage::hasStdIntH() const {
  const bool cpp = isCPPLang();
  const int y = getYear();
  if ((cpp && y > 2010) || (!cpp && y > 1998))
    return true;
  return Variant != Variant_Std;
}

bool COutLanguage::hasStdBoolH() const { return !isCPPLang() && getYear() > 1998; }

bool COutLanguage::hasBool() const {
  const bool cpp = isCPPLang();
  const int y = getYear();
  if ((cpp && y >= 0) || (!cpp && y > 1998))
    return true;
  return Variant != Variant_Std;
}

bool COutLanguage::useVoidFunctionArgument() const {
  if (!isCPPLang() && getYear() >= 0)
    return true;
  return Variant == Variant_MISRA;
}

bool COutLanguage::strictRoundBrackets() const { return Variant == Variant_MISRA; }
bool COutLanguage::useZQVTypes() const { return Variant == Variant_MISRA; }

bool COutLanguage::hasRestrict() const {
  if (!isCPPLang() && getYear() > 1998)
    return true;
  return Variant == Variant_GNU;
}

// Gives a keyword even where hasRestrict is false, so it does not tell whether the language has
// one.
std::string COutLanguage::getRestrictKeyword() const {
  if (!isCPPLang() && getYear() > 1998)
    return "restrict";
  return Variant == Variant_GNU ? "__restrict__" : "restrict";
}

std::string COutLanguage::getFileExt() const {
  // Tested before the year, as the OpenCL row counts as C of 1999 and would give ".c".
  if (Lang == Lang_OpenCL)
    return ".cl";
  if (isCPPLang())
    return ".cpp";
  if (getYear() >= 0)
    return ".c";
  return "";
}

std::string COutLanguage::getGNUString() const {
  if (Lang == Lang_OpenCL)
    return "cl";
  if (Lang == 0 || getYear() < 0)
    return "";
  // MISRA names no compiler dialect; it is checked against the plain
  // standard of the same year.
  std::string prefix;
  if (isCPPLang())
    prefix = Variant == Variant_GNU ? "gnu++" : "c++";
  else
    prefix = Variant == Variant_GNU ? "gnu" : "c";
  char digits[8];
  // Two digits with a leading zero: 2003 gives "03" and so "c++03", not "c++3".
  std::snprintf(digits, sizeof digits, "%02d", getYear() % 100);
  return prefix + digits;
}
