#include "tools/matrixcompare/MatrixNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string CleanNumberText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ')
      continue;
    clean += c == 'd' ? 'e' : c == 'D' ? 'E' : c;
  }
  return clean;
}

void FormatSlow(const std::string& text, bool imaginary, std::string& out) {
  double value = ReadMatrixNumber(text);
  if (std::isnan(value)) {
    out = "nan";
    return;
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, imaginary ? "%+.6gi" : "%.6g", value);
  out.assign(buf, n > 0 ? size_t(n) : 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Most console numbers have at most six significant digits and a modest
// exponent. For those the double nearest to the text prints back as the
// same digits, so "%.6g" can be written from the text itself, without
// strtod and printf; everything else takes the library's way.
bool FormatFast(const std::string& text, bool imaginary, std::string& out) {
  size_t i = 0, n = text.size();
  auto skipSpaces = [&] {
    while (i < n && text[i] == ' ')
      ++i;
  };
  skipSpaces();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    skipSpaces();
  }
  char digits[8];
  int count = 0;          // significant digits kept (no trailing zeros)
  int pending = 0;        // zeros after the last significant digit so far
  long intTotal = 0;      // digits before the point
  long sigIntIndex = -1;  // index among those of the first significant digit
  long fracZeros = 0;     // zeros after the point before the first significant digit
  bool seenSig = false, seenDigit = false, seenPoint = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c == ' ')
      continue;
    if (c == '.' && !seenPoint) {
      seenPoint = true;
      continue;
    }
    if (!IsDigit(c))
      break;
    seenDigit = true;
    if (!seenPoint)
      ++intTotal;
    if (c == '0') {
      if (seenSig)
        ++pending;
      else if (seenPoint)
        ++fracZeros;
      continue;
    }
    if (!seenSig) {
      seenSig = true;
      if (!seenPoint)
        sigIntIndex = intTotal - 1;
    }
    if (count + pending + 1 > 6)
      return false;
    for (; pending > 0; --pending)
      digits[count++] = '0';
    digits[count++] = c;
  }
  if (!seenDigit)
    return false;
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    while (j < n && text[j] == ' ')
      ++j;
    bool expNegative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      expNegative = text[j] == '-';
      ++j;
    }
    while (j < n && text[j] == ' ')
      ++j;
    if (j < n && IsDigit(text[j])) {
      int expDigits = 0;
      for (; j < n && (IsDigit(text[j]) || text[j] == ' '); ++j) {
        if (text[j] == ' ')
          continue;
        exponent = exponent * 10 + (text[j] - '0');
        if (exponent > 0 && ++expDigits > 5)
          return false;
      }
      if (expNegative)
        exponent = -exponent;
    }
  }
  char buf[40];
  char* o = buf;
  if (!seenSig) {
    if (negative)
      *o++ = '-';
    else if (imaginary)
      *o++ = '+';
    *o++ = '0';
  } else {
    long x = (sigIntIndex >= 0 ? intTotal - 1 - sigIntIndex : -(fracZeros + 1)) + exponent;
    if (x < -300 || x > 300)
      return false;
    if (negative)
      *o++ = '-';
    else if (imaginary)
      *o++ = '+';
    if (x < -4 || x >= 6) {
      *o++ = digits[0];
      if (count > 1) {
        *o++ = '.';
        for (int k = 1; k < count; ++k)
          *o++ = digits[k];
      }
      *o++ = 'e';
      *o++ = x < 0 ? '-' : '+';
      long ax = x < 0 ? -x : x;
      if (ax >= 100)
        *o++ = char('0' + ax / 100);
      *o++ = char('0' + ax / 10 % 10);
      *o++ = char('0' + ax % 10);
    } else if (x >= 0) {
      for (long k = 0; k <= x; ++k)
        *o++ = k < count ? digits[k] : '0';
      if (count > x + 1) {
        *o++ = '.';
        for (long k = x + 1; k < count; ++k)
          *o++ = digits[k];
      }
    } else {
      *o++ = '0';
      *o++ = '.';
      for (long k = 0; k < -x - 1; ++k)
        *o++ = '0';
      for (int k = 0; k < count; ++k)
        *o++ = digits[k];
    }
  }
  if (imaginary)
    *o++ = 'i';
  out.assign(buf, size_t(o - buf));
  return true;
}

}  // namespace

double ReadMatrixNumber(const std::string& text) {
  std::string clean = CleanNumberText(text);
  return std::strtod(clean.c_str(), nullptr);
}

void FormatMatrixNumber(const std::string& text, bool imaginary, std::string& out) {
  if (!FormatFast(text, imaginary, out))
    FormatSlow(text, imaginary, out);
}
