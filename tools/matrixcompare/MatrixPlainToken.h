// The plain tokens of console texts, cut without the scanner's tables: the
// scanner's shortcut and the loader's cut of number lines share it, inline.
#pragma once

#include "tools/matrixcompare/MatrixLexer.h"
#include "tools/matrixcompare/MatrixNumber.h"

namespace PlainToken {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
} // namespace PlainToken

// The tokens console texts are mostly made of, told apart without the
// scanner's tables: a number of the plain forms followed by a separator
// other than ":", and a blank run that can be neither a number's lead nor a
// line end. Returns the kind and sets `stop` past the token; 0 where the
// tables decide: everything else, and whatever needs a byte at or past `end`
// to tell. Given `shape`, a number's shape is left there.
inline __attribute__((always_inline)) int
ScanPlainToken(const char *p, const char *end, const char *&stop, SNumberShape *shape = nullptr) {
  const char *q = p;
  if (*q == ' ') {
    while (q < end && *q == ' ')
      ++q;
  } else if (*q == '+' || *q == '-') {
    for (++q; q < end && *q == ' ';)
      ++q;
  }
  const char *r = q;
  while (r < end && PlainToken::IsDigit(*r))
    ++r;
  const char *intEnd = r, *fracBegin = r, *fracEnd = r;
  bool digits = r > q, point = false;
  if (r < end && *r == '.') {
    point = true;
    fracBegin = ++r;
    while (r < end && PlainToken::IsDigit(*r))
      ++r;
    fracEnd = r;
    digits = digits || r > fracBegin;
  }
  if (digits) {
    const char *exponent = nullptr, *exponentEnd = nullptr;
    if (r < end && (*r == 'e' || *r == 'E' || *r == 'd' || *r == 'D')) {
      const char *x = r + 1;
      if (x < end && (*x == '+' || *x == '-'))
        ++x;
      if (x < end && PlainToken::IsDigit(*x)) {
        while (x < end && PlainToken::IsDigit(*x))
          ++x;
        exponent = r + 1;
        r = exponentEnd = x;
      }
    }
    const bool imaginary = r < end && *r == 'i';
    if (imaginary)
      ++r;
    if (r < end && (*r == ' ' || *r == '\r' || *r == '\n' || *r == ']')) {
      stop = r;
      if (shape)
        *shape = SNumberShape{q,        intEnd,      fracBegin, fracEnd,
                              exponent, exponentEnd, *p == '-', imaginary};
      return point || exponent ? TOKEN_NUMBER : TOKEN_INTEGER;
    }
    return 0;
  }
  if (!PlainToken::IsBlank(*p))
    return 0;
  for (q = p; q < end && PlainToken::IsBlank(*q);)
    ++q;
  if (q >= end || *q == '\r' || *q == '\n' || *q == '.' || PlainToken::IsDigit(*q))
    return 0;
  stop = q;
  return TOKEN_BLANK;
}
