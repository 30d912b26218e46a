/*
 * Implements the searches, comparisons, number parsing and hashing of the string view for narrow
 * and wide characters. Text searches and positional tests pass a case flag down to shared bodies
 * that end in MatchAt, while character-set searches test each character with InSet; a search
 * without a result returns npos. Integer parsing runs through SkipBlanks, ReadDigits and
 * ReadSigned, and floating-point text goes to strtod_l with a fixed locale. Reads are bounded by
 * the length of the view, not by a terminating zero.
 */
#include "qblib2/Types/LCStr.h"

#include "qblib2/Types/Charset.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

// Characters compare as signed values: narrow bytes 0x80..0xFF sort first.
inline int32_t SignedValue(char c) { return static_cast<signed char>(c); }
inline int32_t SignedValue(wchar_t c) { return static_cast<int32_t>(c); }

template <class T> inline bool IsDigit(T c) { return c >= T('0') && c <= T('9'); }
// Gives 0 to 15, or -1 for a character that is no hex digit; ReadDigits and IsHexNumber both stop
// on the negative result.
template <class T> inline int HexValue(T c) {
  if (c >= T('0') && c <= T('9'))
    return int(c - T('0'));
  if (c >= T('a') && c <= T('f'))
    return int(c - T('a')) + 10;
  if (c >= T('A') && c <= T('F'))
    return int(c - T('A')) + 10;
  return -1;
}

// The number readers: leading blanks, then digits of the base up to the
// first other character; the value wraps modulo 2^32.
template <class T> size_t SkipBlanks(const T *p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == T(' '))
    ++i;
  return i;
}

// HexValue serves both bases, and the test against base ends a decimal number at a letter: "12a"
// gives 12 in base 10 and 298 in base 16. Without a digit the result is 0.
template <class T> uint32_t ReadDigits(const T *p, size_t n, size_t i, uint32_t base) {
  uint32_t v = 0;
  for (int d; i < n && (d = HexValue(p[i])) >= 0 && uint32_t(d) < base; ++i)
    v = v * base + uint32_t(d);
  return v;
}

// An optional sign after the blanks; a minus negates in two's complement.
template <class T> int32_t ReadSigned(const T *p, size_t n, uint32_t base) {
  size_t i = SkipBlanks(p, n);
  bool neg = false;
  // Only one sign is taken and blanks after it are not skipped, so "- 5" gives 0.
  if (i < n && (p[i] == T('+') || p[i] == T('-')))
    neg = p[i++] == T('-');
  uint32_t v = ReadDigits(p, n, i, base);
  // The magnitude 2147483648 has no int32_t form, so the negation is done unsigned: the value maps
  // to itself and the cast gives INT32_MIN.
  if (neg)
    v = 0u - v;
  return static_cast<int32_t>(v);
}

// strtod must not follow a locale that some caller may have set.
locale_t CLocale() {
  // Created once, on first use, and kept for the process. Passing it to strtod_l leaves the global
  // locale untouched.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

} // namespace

// Needs at + text.m_n <= m_n. Nothing is checked here; each caller has compared the lengths
// before.
template <class T> bool TPLCSTR<T>::MatchAt(size_t at, TPLCSTR text, bool noCase) const {
  for (size_t i = 0; i < text.m_n; ++i) {
    T a = m_p[at + i], b = text.m_p[i];
    if (noCase ? ToUpper(a) != ToUpper(b) : a != b)
      return false;
  }
  return true;
}

template <class T> bool TPLCSTR<T>::InSet(T c) const {
  for (size_t i = 0; i < m_n; ++i)
    if (m_p[i] == c)
      return true;
  return false;
}

template <class T> size_t TPLCSTR<T>::FindText(TPLCSTR text, size_t pos, bool noCase) const {
  // The subtraction is reached only with pos below m_n, so it cannot wrap. An empty text is found
  // at pos only inside the view: in "abc" it gives 0 from position 0 but npos from position 3.
  if (pos >= m_n || text.m_n > m_n - pos)
    return npos;
  if (text.m_n == 0)
    return pos;
  // last is the final start at which text still fits: for "cd" in "abcd" it is 2. Comparing the
  // first character here spares a MatchAt call in the case-sensitive search.
  for (size_t i = pos, last = m_n - text.m_n; i <= last; ++i)
    if ((noCase || m_p[i] == text.m_p[0]) && MatchAt(i, text, noCase))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::Find(TPLCSTR text, size_t pos) const {
  return FindText(text, pos, false);
}

template <class T> size_t TPLCSTR<T>::Find(T c, size_t pos) const {
  for (size_t i = pos; i < m_n; ++i)
    if (m_p[i] == c)
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindOf(TPLCSTR set, size_t pos) const {
  for (size_t i = pos; i < m_n; ++i)
    if (set.InSet(m_p[i]))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindNotOf(TPLCSTR set, size_t pos) const {
  for (size_t i = pos; i < m_n; ++i)
    if (!set.InSet(m_p[i]))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindNoCase(TPLCSTR text, size_t pos) const {
  return FindText(text, pos, true);
}

template <class T> size_t TPLCSTR<T>::FindNoCase(T c, size_t pos) const {
  // Both forms are searched as a set of two; a character without case, such as '7', folds to
  // itself and takes the plain search.
  T both[2] = {ToUpper(c), ToLower(c)};
  if (both[0] == both[1])
    return Find(c, pos);
  return FindOf(TPLCSTR(both, 2), pos);
}

template <class T> size_t TPLCSTR<T>::FindReverseText(TPLCSTR text, bool noCase) const {
  if (m_n == 0 || text.m_n > m_n)
    return npos;
  // Starts at the last place where text fits and counts down to 0; the decrement inside the
  // condition keeps the unsigned index from being used below zero. For "ab" in "abab" the first
  // try is 2. An empty text matches at m_n.
  for (size_t i = m_n - text.m_n + 1; i-- > 0;)
    if (MatchAt(i, text, noCase))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindReverse(TPLCSTR text) const {
  return FindReverseText(text, false);
}

template <class T> size_t TPLCSTR<T>::FindReverse(T c) const {
  for (size_t i = m_n; i-- > 0;)
    if (m_p[i] == c)
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindReverseOf(TPLCSTR set) const {
  for (size_t i = m_n; i-- > 0;)
    if (set.InSet(m_p[i]))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindReverseNotOf(TPLCSTR set) const {
  for (size_t i = m_n; i-- > 0;)
    if (!set.InSet(m_p[i]))
      return i;
  return npos;
}

template <class T> size_t TPLCSTR<T>::FindReverseNoCase(TPLCSTR text) const {
  return FindReverseText(text, true);
}

template <class T> size_t TPLCSTR<T>::FindReverseNoCase(T c) const {
  T both[2] = {ToUpper(c), ToLower(c)};
  if (both[0] == both[1])
    return FindReverse(c);
  return FindReverseOf(TPLCSTR(both, 2));
}

// With pos equal to npos the text may be anywhere; otherwise just one place is tested, counted
// from the start or from the end. For "txt" in "name.txt" with pos 0 and fromEnd, start is 8 - 3 -
// 0 = 5.
template <class T>
bool TPLCSTR<T>::ContainsText(TPLCSTR text, size_t pos, bool fromEnd, bool noCase) const {
  // Has to come before FindText, which reports npos for an empty text in an empty view.
  if (text.m_n == 0)
    return true;
  if (pos == npos)
    return FindText(text, 0, noCase) != npos;
  if (text.m_n > m_n || pos > m_n - text.m_n)
    return false;
  size_t start = fromEnd ? m_n - text.m_n - pos : pos;
  return MatchAt(start, text, noCase);
}

template <class T> bool TPLCSTR<T>::Contains(TPLCSTR text, size_t pos, bool fromEnd) const {
  return ContainsText(text, pos, fromEnd, false);
}

template <class T> bool TPLCSTR<T>::ContainsNoCase(TPLCSTR text, size_t pos, bool fromEnd) const {
  return ContainsText(text, pos, fromEnd, true);
}

template <class T> int TPLCSTR<T>::CompareText(TPLCSTR other, bool noCase) const {
  size_t n = m_n < other.m_n ? m_n : other.m_n;
  for (size_t i = 0; i < n; ++i) {
    T x = m_p[i], y = other.m_p[i];
    // Folding goes to upper case, which matters for characters between the two alphabets: '_' (95)
    // sorts before 'b' (98), but after it in the NoCase order, where 'b' counts as 'B' (66).
    int32_t a = SignedValue(noCase ? ToUpper(x) : x), b = SignedValue(noCase ? ToUpper(y) : y);
    if (a != b)
      return a > b ? 1 : -1;
  }
  if (m_n == other.m_n)
    return 0;
  return m_n > other.m_n ? 1 : -1;
}

template <class T> int TPLCSTR<T>::Compare(TPLCSTR other) const {
  return CompareText(other, false);
}

template <class T> int TPLCSTR<T>::CompareNoCase(TPLCSTR other) const {
  return CompareText(other, true);
}

template <class T> bool TPLCSTR<T>::Equal(TPLCSTR other) const {
  if (m_n != other.m_n)
    return false;
  // Empty views may hold null pointers, so these are not handed to compare; an invalid view
  // therefore equals an empty one.
  return m_n == 0 || std::char_traits<T>::compare(m_p, other.m_p, m_n) == 0;
}

template <class T> bool TPLCSTR<T>::EqualNoCase(TPLCSTR other) const {
  if (m_n != other.m_n)
    return false;
  return m_n == 0 || MatchAt(0, other, true);
}

// Stricter than ToInt: blanks and trailing characters are refused. The range is not tested, so a
// number that ToInt wraps still passes.
template <class T> bool TPLCSTR<T>::IsNumber() const {
  size_t i = 0;
  if (i < m_n && (m_p[i] == T('+') || m_p[i] == T('-')))
    ++i;
  if (i == m_n)
    return false;
  for (; i < m_n; ++i)
    if (!IsDigit(m_p[i]))
      return false;
  return true;
}

template <class T> bool TPLCSTR<T>::IsHexNumber() const {
  if (m_n == 0)
    return false;
  for (size_t i = 0; i < m_n; ++i)
    if (HexValue(m_p[i]) < 0)
      return false;
  return true;
}

template <class T> bool TPLCSTR<T>::IsFloatNumber() const {
  if (m_n == 0)
    return false;
  size_t i = 0;
  if (m_p[i] == T('+') || m_p[i] == T('-'))
    ++i;
  if (i == m_n)
    return false;
  while (i < m_n && IsDigit(m_p[i]))
    ++i;
  if (i == m_n)
    return true;
  if (m_p[i] == T('.')) {
    ++i;
    while (i < m_n && IsDigit(m_p[i]))
      ++i;
    if (i == m_n)
      return true;
  }
  // There is a character at i, because each digit run that reached the end has returned. For
  // "1.5e-3" i is 3 here, at the 'e'.
  T e = m_p[i];
  if (e != T('e') && e != T('E') && e != T('d') && e != T('D'))
    return false;
  ++i;
  if (i < m_n && (m_p[i] == T('+') || m_p[i] == T('-')))
    ++i;
  for (; i < m_n; ++i)
    if (!IsDigit(m_p[i]))
      return false;
  return true;
}

template <class T> int32_t TPLCSTR<T>::ToInt() const { return ReadSigned(m_p, m_n, 10); }

// No sign is accepted: "-5" stops at the minus and gives 0.
template <class T> uint32_t TPLCSTR<T>::ToUInt() const {
  return ReadDigits(m_p, m_n, SkipBlanks(m_p, m_n), 10);
}

template <class T> int32_t TPLCSTR<T>::ToHexInt() const { return ReadSigned(m_p, m_n, 16); }

template <> double TPLCSTR<char>::ToFloat() const {
  // A view need not end in a zero, which strtod_l requires, so the text is copied; c_str_safe
  // keeps a null pointer away from the string constructor.
  std::string s(c_str_safe(), m_n);
  return strtod_l(s.c_str(), nullptr, CLocale());
}

template <> double TPLCSTR<wchar_t>::ToFloat() const {
  TQBString<char> s = UnicodeToAscii(*this, '?');
  return strtod_l(s.c_str(), nullptr, CLocale());
}

// Starts from the length and works modulo 2^64: "ab" gives (2 * 5 + 97) * 5 + 98 = 633. ASCII text
// hashes alike in narrow and wide form, since only the values of the characters count.
template <class T> uint64_t TPLCSTR<T>::GetHash() const {
  uint64_t h = m_n;
  for (size_t i = 0; i < m_n; ++i)
    h = h * 5u + static_cast<uint64_t>(static_cast<int64_t>(SignedValue(m_p[i])));
  return h;
}

// The header declares these instantiations extern, so the definitions come from here; another
// character type would need its own line.
template class TPLCSTR<char>;
template class TPLCSTR<wchar_t>;
