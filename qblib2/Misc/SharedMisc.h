#pragma once
// Text helpers for writing C source: character and string literals,
// #define lines, identifiers made from arbitrary names, indentation, and a
// scanner for the headers a C text includes.

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

#include <string>
#include <vector>

class CLang {
public:
  // Characters allowed in a C identifier.
  static const char CFuncChars[];

  // 'c' as a C character constant.
  static TQBString<char> FormatCChar(char c);
  // s as a C string literal; every byte is kept, no trigraph can form.
  static TQBString<char> FormatCString(TPLCSTR<char> s);
  // "#define \t" name TAB value (line feeds continued with a backslash) LF.
  static TQBString<char> FormatCDefine(TPLCSTR<char> name, TPLCSTR<char> value);
  // name as an identifier: bytes outside CFuncChars, and a leading digit,
  // become "_x" hex "_".
  static TQBString<char> EscapeCFuncName(TPLCSTR<char> name);
  // text with indent put before every line (none after a final line feed).
  static TQBString<char> IntendLines(TPLCSTR<char> text, TPLCSTR<char> indent);
  // The header names included by text: with angle brackets (angle) first,
  // then with double quotes (quoted), each group in line order.
  static std::vector<std::string> ParseInclude(std::string text, bool angle, bool quoted);
};
