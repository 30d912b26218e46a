/*
 * Small text helpers for numbers, separated lists and identifiers. The integer test and the
 * integer reader share one routine, so they cannot disagree on what counts as an integer.
 */
#include "ModelGen/Reader/Misc.h"

#include <boost/lexical_cast.hpp>

#include <cstdint>
#include <limits>

namespace MdlTree {

double SimulinkStr2Dbl(const std::string &text) {
  if (text == "inf")
    return std::numeric_limits<double>::infinity();
  if (text == "-inf")
    return -std::numeric_limits<double>::infinity();
  if (text == "nan")
    return std::numeric_limits<double>::quiet_NaN();
  return boost::lexical_cast<double>(text);
}

bool parse_intvalue(const std::string &text, int &value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Refuses the empty text as well as a sign with no digit after it.
  if (i == text.size())
    return false;
  int64_t v = 0;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  // Checking after each digit also keeps v far below the 64-bit limit however long the text is.
  const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
    if (v > limit)
      return false;
  }
  // The caller's value is written only on success.
  value = static_cast<int>(negative ? -v : v);
  return true;
}

bool is_intvalue(const std::string &text) {
  int v;
  return parse_intvalue(text, v);
}

// "a,,b" split at "," gives "a", "" and "b". An empty text gives one empty piece, so the result
// has at least one entry.
std::vector<std::string> splitAtAny(const std::string &text, const std::string &seps) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find_first_of(seps, start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos)
      return out;
    start = p + 1;
  }
}

} // namespace MdlTree

// Example: "2nd gain" becomes "2nd_gain" in the loop and then "n2nd_gain". A text that is empty or
// holds only CRs stays empty.
std::string makeCLiteral(const std::string &text) {
  std::string s;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      s += c;
    else if (c != '\r')
      s += '_';
  }
  if (!s.empty() && s[0] >= '0' && s[0] <= '9')
    s.insert(s.begin(), 'n');
  return s;
}
