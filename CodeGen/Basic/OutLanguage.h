// The selected output dialect of generated code (C90 ... C++11 in a
// standard, GNU or MISRA variant, or OpenCL) and what follows from it.
#pragma once

#include <string>

class COutLanguage {
public:
  struct SInfo {
    const char *Name;
    int Year;
    bool IsCPP;
  };
  enum EVariant { Variant_Std = 0, Variant_GNU = 1, Variant_MISRA = 2 };

  static const SInfo Info[8];

  int Lang = 0;
  int Variant = 0;

  COutLanguage() = default;
  COutLanguage(int lang, int variant) : Lang(lang), Variant(variant) {}

  // Parses a dialect name such as "c99", "GNU++11" or "misra-c90".
  bool set(std::string name);

  const SInfo &getInfo() const;
  const char *getName() const { return getInfo().Name; }
  int getYear() const { return getInfo().Year; }
  bool isCPPLang() const { return getInfo().IsCPP; }

  bool isC(int minYear) const;
  bool isCPP(int minYear) const;
  bool isCXX(int year) const;
  bool hasSingleLineComment() const;
  bool hasStdIntH() const;
  bool hasStdBoolH() const;
  bool hasBool() const;
  bool useVoidFunctionArgument() const;
  bool strictRoundBrackets() const;
  bool useZQVTypes() const;
  bool hasRestrict() const;
  std::string getRestrictKeyword() const;
  std::string getFileExt() const;
  // Dialect text for the compiler's "-std=" flag.
  std::string getGNUString() const;

  bool operator==(const COutLanguage &o) const { return Lang == o.Lang && Variant == o.Variant; }
  bool operator!=(const COutLanguage &o) const { return !(*this == o); }
};
