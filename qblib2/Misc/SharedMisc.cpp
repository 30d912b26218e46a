#include "qblib2/Misc/SharedMisc.h"

#include "qblib2/Types/QBStringVector.h"

#include <cstdio>
#include <regex>

namespace {

// Appends the escaped form of byte c as it appears inside a C literal.
void appendEscapedByte(TQBString<char> &out, char c) {
  switch (c) {
  case '"':
    out.append("\\\"");
    return;
  case '\\':
    out.append("\\\\");
    return;
  case '\n':
    out.append("\\n");
    return;
  case '\r':
    out.append("\\r");
    return;
  case '\t':
    out.append("\\t");
    return;
  default:
    break;
  }
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u >= 0x80) {
    // Always three octal digits, so a following digit is never taken in.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", u);
    out.append(buf);
    return;
  }
  out.push_back(c);
}

void appendIncludes(std::vector<std::string> &names, const TQBStringVector<char> &lines,
                    const std::regex &re) {
  for (const TQBString<char> &line : lines) {
    for (std::sregex_iterator it(line.begin(), line.end(), re), end; it != end; ++it)
      names.push_back((*it)[1].str());
  }
}

} // namespace

const char CLang::CFuncChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

TQBString<char> CLang::FormatCChar(char c) {
  TQBString<char> out;
  out.push_back('\'');
  if (c == '\'')
    out.append("\\'");
  else
    appendEscapedByte(out, c);
  out.push_back('\'');
  return out;
}

TQBString<char> CLang::FormatCString(TPLCSTR<char> s) {
  TQBString<char> out;
  out.reserve(s.size() + s.size() / 2 + 2);
  out.push_back('"');
  char prev = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // "??x" would be a trigraph: the second '?' of a pair is escaped.
    if (c == '?' && prev == '?')
      out.append("\\?");
    else
      appendEscapedByte(out, c);
    prev = c;
  }
  out.push_back('"');
  return out;
}

TQBString<char> CLang::FormatCDefine(TPLCSTR<char> name, TPLCSTR<char> value) {
  TQBString<char> out("#define \t");
  out.append(name.c_str_safe(), name.size());
  out.push_back('\t');
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\n')
      out.append("\\\n");
    else
      out.push_back(value[i]);
  }
  out.push_back('\n');
  return out;
}

TQBString<char> CLang::EscapeCFuncName(TPLCSTR<char> name) {
  static const std::string allowed(CFuncChars);
  TQBString<char> out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
    if (!leadingDigit && allowed.find(c) != std::string::npos) {
      out.push_back(c);
      continue;
    }
    // Bytes from 0x80 are taken as negative numbers: eight hex digits.
    char buf[16];
    std::snprintf(buf, sizeof buf, "_x%x_", static_cast<unsigned>(static_cast<int>(c)));
    out.append(buf);
  }
  return out;
}

TQBString<char> CLang::IntendLines(TPLCSTR<char> text, TPLCSTR<char> indent) {
  const std::string ind(indent.c_str_safe(), indent.size());
  TQBString<char> body;
  body.reserve(text.size() + ind.size() * 4);
  for (size_t i = 0; i < text.size(); ++i) {
    body.push_back(text[i]);
    if (text[i] == '\n')
      body.append(ind);
  }
  if (body.size() >= ind.size() && body.compare(body.size() - ind.size(), ind.size(), ind) == 0)
    body.resize(body.size() - ind.size());
  TQBString<char> out(ind);
  out.append(body);
  return out;
}

std::vector<std::string> CLang::ParseInclude(std::string text, bool angle, bool quoted) {
  TQBStringVector<char> lines;
  lines.SetSplit(text, "\n");

  std::vector<std::string> names;
  if (angle) {
    static const std::regex re("^\\s*#\\s*include\\s+<([^>]+)>", std::regex::ECMAScript);
    appendIncludes(names, lines, re);
  }
  if (quoted) {
    static const std::regex re("^\\s*#\\s*include\\s+\"([^\"]+)\"", std::regex::ECMAScript);
    appendIncludes(names, lines, re);
  }
  return names;
}
