#include "tools/matrixcompare/MatrixNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string CleanNumberText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ')
      continue;
    clean += c == 'd' ? 'e' : c == 'D' ? 'E' : c;
  }
  return clean;
}

size_t FormatSlow(std::string_view text, bool imaginary, char *out) {
  double value = ReadMatrixNumber(text);
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  int n = std::snprintf(out, kMatrixNumberRoom, imaginary ? "%+.6gi" : "%.6g", value);
  return n > 0 ? std::min(size_t(n), kMatrixNumberRoom - 1) : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The shape of a number text as strtod reads it, for the forms the fast
// path takes: a sign, digits, a point, digits, an exponent; false for the
// rest (Inf, NaN, spaces within).
bool ParseShape(std::string_view text, bool imaginary, SNumberShape &shape) {
  const char *p = text.data();
  const char *end = p + text.size();
  while (p < end && *p == ' ')
    ++p;
  shape.negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    shape.negative = *p++ == '-';
    while (p < end && *p == ' ')
      ++p;
  }
  shape.intBegin = p;
  while (p < end && IsDigit(*p))
    ++p;
  shape.intEnd = shape.fracBegin = shape.fracEnd = p;
  if (p < end && *p == '.') {
    shape.fracBegin = ++p;
    while (p < end && IsDigit(*p))
      ++p;
    shape.fracEnd = p;
  }
  if (shape.intBegin == shape.intEnd && shape.fracBegin == shape.fracEnd)
    return false;
  // strtod reads the text with all spaces removed; a space further on
  // could join more digits.
  for (const char *r = p; r < end; ++r) {
    if (*r == ' ')
      return false;
  }
  shape.exponent = shape.exponentEnd = nullptr;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    const char *q = p + 1;
    if (q < end && (*q == '+' || *q == '-'))
      ++q;
    if (q < end && IsDigit(*q)) {
      shape.exponent = p + 1;
      while (q < end && IsDigit(*q))
        ++q;
      shape.exponentEnd = q;
    }
  }
  shape.imaginary = imaginary;
  return true;
}

// Most console numbers have at most six significant digits and a modest
// exponent. For those the double nearest to the text prints back as the
// same digits, so "%.6g" can be written from the text itself, without
// strtod and printf; everything else takes the library's way.
// Returns the length written to `out`, or 0; `zero` tells whether the text
// reads as zero.
size_t FormatShape(const SNumberShape &shape, char *out, bool &zero) {
  const char *intBegin = shape.intBegin, *intEnd = shape.intEnd;
  const char *fracBegin = shape.fracBegin, *fracEnd = shape.fracEnd;
  const bool negative = shape.negative, imaginary = shape.imaginary;
  long exponent = 0;
  if (const char *q = shape.exponent) {
    bool expNegative = false;
    if (*q == '+' || *q == '-')
      expNegative = *q++ == '-';
    while (q < shape.exponentEnd && *q == '0')
      ++q;
    if (shape.exponentEnd - q > 5)
      return 0;
    for (; q < shape.exponentEnd; ++q)
      exponent = exponent * 10 + (*q - '0');
    if (expNegative)
      exponent = -exponent;
  }
  // The first and last nonzero digits, and the power of ten of the first.
  const char *first = intBegin;
  while (first < intEnd && *first == '0')
    ++first;
  const bool intNonzero = first < intEnd;
  if (!intNonzero) {
    first = fracBegin;
    while (first < fracEnd && *first == '0')
      ++first;
  }
  char *o = out;
  if (negative)
    *o++ = '-';
  else if (imaginary)
    *o++ = '+';
  // A nonzero mantissa here is printed, so it is far from underflow.
  zero = !intNonzero && first == fracEnd;
  if (zero) {
    *o++ = '0';
    if (imaginary)
      *o++ = 'i';
    return size_t(o - out);
  }
  const char *last = fracEnd; // past the last nonzero digit
  while (last > fracBegin && last[-1] == '0')
    --last;
  const bool fracNonzero = last > fracBegin;
  if (!fracNonzero) {
    last = intEnd;
    while (last[-1] == '0')
      --last;
  }
  const long sig = intNonzero && fracNonzero ? long(intEnd - first) + long(last - fracBegin)
                                             : long(last - first);
  if (sig > 6)
    return 0;
  long x = (intNonzero ? long(intEnd - first) - 1 : -long(first - fracBegin) - 1) + exponent;
  if (x < -300 || x > 300)
    return 0;
  if (exponent == 0 && x >= -4 && x < 6) {
    // Printed as written, less the zeros before the first digit and after
    // the last: from the first digit on, the point included, or "0." and
    // the digits after the point.
    const char *from = first, *to = fracNonzero ? last : intEnd;
    if (!intNonzero) {
      *o++ = '0';
      *o++ = '.';
      from = fracBegin;
    }
    for (; from < to; ++from)
      *o++ = *from;
    if (imaginary)
      *o++ = 'i';
    return size_t(o - out);
  }
  // The significant digits in a row.
  char digits[8] = {};
  int count = 0;
  for (const char *at = first; count < sig; ++at) {
    if (at == intEnd)
      at = fracBegin; // past the point
    digits[count++] = *at;
  }
  const char *d = digits;
  if (x < -4 || x >= 6) {
    *o++ = d[0];
    if (sig > 1) {
      *o++ = '.';
      for (int k = 1; k < sig; ++k)
        *o++ = d[k];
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
      *o++ = k < sig ? d[k] : '0';
    if (sig > x + 1) {
      *o++ = '.';
      for (long k = x + 1; k < sig; ++k)
        *o++ = d[k];
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (long k = 0; k < -x - 1; ++k)
      *o++ = '0';
    for (int k = 0; k < sig; ++k)
      *o++ = d[k];
  }
  if (imaginary)
    *o++ = 'i';
  return size_t(o - out);
}

} // namespace

double ReadMatrixNumber(std::string_view text) {
  std::string clean = CleanNumberText(text);
  return std::strtod(clean.c_str(), nullptr);
}

bool IsMatrixNumberZero(std::string_view text) {
  // strtod sees the text without its spaces.
  const char *p = text.data(), *end = p + text.size();
  auto skip = [&] {
    while (p < end && *p == ' ')
      ++p;
  };
  skip();
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  bool digits = false, nonzero = false, point = false;
  int zerosAfterPoint = 0;
  for (;; ++p) {
    skip();
    if (p < end && IsDigit(*p)) {
      digits = true;
      if (*p != '0')
        nonzero = true;
      else if (point && !nonzero)
        ++zerosAfterPoint;
    } else if (p < end && *p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits)
    return ReadMatrixNumber(text) == 0.0; // Inf, NaN and the like
  if (!nonzero)
    return true;
  long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    ++p;
    skip();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
      negative = *p++ == '-';
    for (int n = 0;; ++p) {
      skip();
      if (p >= end || !IsDigit(*p))
        break;
      if (++n > 6)
        return ReadMatrixNumber(text) == 0.0;
      exponent = exponent * 10 + (*p - '0');
    }
    if (negative)
      exponent = -exponent;
  }
  // Far below the smallest double it may read as zero: the library decides.
  if (exponent - zerosAfterPoint < -280)
    return ReadMatrixNumber(text) == 0.0;
  return false;
}

size_t FormatMatrixNumber(std::string_view text, const SNumberShape &shape, char *out, bool *zero) {
  bool fastZero = false;
  if (size_t n = FormatShape(shape, out, fastZero)) {
    if (zero)
      *zero = fastZero;
    return n;
  }
  if (zero)
    *zero = IsMatrixNumberZero(text);
  return FormatSlow(text, shape.imaginary, out);
}

size_t FormatMatrixNumber(std::string_view text, bool imaginary, char *out, bool *zero) {
  bool fastZero = false;
  SNumberShape shape;
  size_t n = 0;
  if (ParseShape(text, imaginary, shape) && (n = FormatShape(shape, out, fastZero))) {
    if (zero)
      *zero = fastZero;
    return n;
  }
  if (zero)
    *zero = IsMatrixNumberZero(text);
  return FormatSlow(text, imaginary, out);
}

void FormatMatrixNumber(const std::string &text, bool imaginary, std::string &out) {
  char buf[kMatrixNumberRoom];
  out.assign(buf, FormatMatrixNumber(text, imaginary, buf));
}
