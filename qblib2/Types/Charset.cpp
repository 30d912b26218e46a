#include "qblib2/Types/Charset.h"

#include <cstdint>

namespace {

// Length of the UTF-8 sequence at p (at most n bytes available), or 0 for
// an invalid byte. Never looks at more than n bytes.
inline size_t SequenceLength(const unsigned char *p, size_t n) {
  unsigned char b = p[0];
  size_t len;
  if (b < 0x80)
    return 1;
  if ((b & 0xE0) == 0xC0)
    len = 2;
  else if ((b & 0xF0) == 0xE0)
    len = 3;
  else if ((b & 0xF8) == 0xF0)
    len = 4;
  else
    return 0;
  if (len > n)
    return 0;
  for (size_t i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80)
      return 0;
  return len;
}

inline uint32_t DecodeSequence(const unsigned char *p, size_t len) {
  switch (len) {
  case 1:
    return p[0];
  case 2:
    return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  case 3:
    return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  default:
    return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
           (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

inline const unsigned char *Bytes(TPLCSTR<char> t) {
  return reinterpret_cast<const unsigned char *>(t.c_str());
}

inline int32_t UpperNarrow(signed char c) {
  return static_cast<signed char>(TPLCSTR<char>::ToUpper(char(c)));
}

} // namespace

size_t UTF8_ConvertCharPos(TPLCSTR<char> text, unsigned long bytePos) {
  const unsigned char *p = Bytes(text);
  size_t n = text.size(), count = 0;
  for (size_t i = 0; i < n && i < bytePos; ++count) {
    size_t len = SequenceLength(p + i, n - i);
    i += len ? len : 1;
  }
  return count;
}

size_t UTF8_GetLength(TPLCSTR<char> text, bool countChars) {
  // Every character begins before the end.
  return countChars ? UTF8_ConvertCharPos(text, text.size()) : text.size();
}

TQBString<wchar_t> AsciiToUnicode(TPLCSTR<char> text) {
  TQBString<wchar_t> r;
  r.resize(text.size());
  const unsigned char *p = Bytes(text);
  for (size_t i = 0; i < text.size(); ++i)
    r[i] = wchar_t(p[i]);
  return r;
}

TQBString<char> UnicodeToAscii(TPLCSTR<wchar_t> text, char replacement) {
  TQBString<char> r;
  r.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = uint32_t(text[i]);
    r[i] = c <= 0xFF ? char(c) : replacement;
  }
  return r;
}

bool IsAscii(TPLCSTR<wchar_t> text) {
  for (wchar_t c : text)
    if (uint32_t(c) > 0xFF)
      return false;
  return true;
}

TQBString<char> AsciiToUTF8(TPLCSTR<char> text) {
  TQBString<char> r;
  size_t want = text.size() * 2;
  r.reserve(want > 15 && want < 30 ? 30 : want);
  for (unsigned char b : std::basic_string_view<unsigned char>(Bytes(text), text.size())) {
    if (b < 0x80) {
      r.push_back(char(b));
    } else {
      r.push_back(char(0xC0 | (b >> 6)));
      r.push_back(char(0x80 | (b & 0x3F)));
    }
  }
  return r;
}

TQBString<char> UnicodeToUTF8(TPLCSTR<wchar_t> text) {
  TQBString<char> r;
  r.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = uint32_t(wc);
    if (c <= 0x7F) {
      r.push_back(char(c));
    } else if (c <= 0x7FF) {
      r.push_back(char(0xC0 | (c >> 6)));
      r.push_back(char(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
      r.push_back(char(0xE0 | (c >> 12)));
      r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(char(0x80 | (c & 0x3F)));
    } else {
      r.push_back(char(0xF0 | ((c >> 18) & 7)));
      r.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

TQBString<wchar_t> UTF8ToUnicode(TPLCSTR<char> text, wchar_t) {
  // Never more characters than bytes: decode into a buffer of that size.
  TQBString<wchar_t> r;
  r.resize(text.size());
  wchar_t *out = r.beginPtr();
  size_t count = 0;
  const unsigned char *p = Bytes(text);
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      out[count++] = wchar_t(p[i++]);
      continue;
    }
    size_t len = SequenceLength(p + i, n - i);
    if (!len) {
      ++i;
      continue;
    }
    out[count++] = wchar_t(DecodeSequence(p + i, len));
    i += len;
  }
  r.resize(count);
  return r;
}

TQBString<char> UTF8ToAscii(TPLCSTR<char> text, char replacement) {
  TQBString<char> r;
  r.reserve(text.size());
  const unsigned char *p = Bytes(text);
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    size_t len = SequenceLength(p + i, n - i);
    if (!len) {
      ++i;
      continue;
    }
    uint32_t c = DecodeSequence(p + i, len);
    i += len;
    if (c <= 0xFF)
      r.push_back(char(c));
    else if (replacement != 0)
      r.push_back(replacement);
  }
  return r;
}

TQBString<wchar_t> ChangeUnicodeEnding(TPLCSTR<wchar_t> text) {
  TQBString<wchar_t> r;
  r.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = uint32_t(text[i]) & 0xFFFF;
    r[i] = wchar_t(((c & 0xFF) << 8) | (c >> 8));
  }
  return r;
}

bool EqualAsciiUnicode(TPLCSTR<char> a, TPLCSTR<wchar_t> w) {
  if (a.size() != w.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (int32_t(static_cast<signed char>(a[i])) != int32_t(w[i]))
      return false;
  return true;
}

namespace {

int CompareMixed(TPLCSTR<char> a, TPLCSTR<wchar_t> w, bool noCase) {
  size_t n = a.size() < w.size() ? a.size() : w.size();
  for (size_t i = 0; i < n; ++i) {
    signed char c = static_cast<signed char>(a[i]);
    int32_t x = noCase ? UpperNarrow(c) : int32_t(c);
    int32_t y = int32_t(noCase ? TPLCSTR<wchar_t>::ToUpper(w[i]) : w[i]);
    if (x != y)
      return x > y ? 1 : -1;
  }
  if (a.size() == w.size())
    return 0;
  return a.size() > w.size() ? 1 : -1;
}

} // namespace

int CompareAsciiUnicode(TPLCSTR<char> a, TPLCSTR<wchar_t> w) { return CompareMixed(a, w, false); }

int CompareAsciiUnicodeNoCase(TPLCSTR<char> a, TPLCSTR<wchar_t> w) {
  return CompareMixed(a, w, true);
}
