/*
 * Converts between text and lists of strings in four forms: pieces around a separator, lines,
 * comma lists and quoted parameters. It also reads and writes line files and combines lists by
 * concatenation. SetSplit, SetParameter and the two-list Mul clear the list first, while SetLine,
 * SetCommaList and ReadLineFile add to what is there. The parsers read text while they change the
 * list, so the text must not be a view of one of the list's own items. File access works on bytes
 * and uses the line methods, with small overloads choosing the conversion for the character type.
 */
#include "qblib2/Types/QBStringVector.h"

#include "qblib2/Types/Charset.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Parameter lists are separated by blanks and every other control code.
inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// The unsigned cast keeps negative codes out: wchar_t(-1) becomes 0xFFFFFFFF, while a signed
// comparison would take it for a separator.
inline bool IsSeparator(wchar_t c) { return static_cast<uint32_t>(c) <= 0x20; }

// File names: narrow ones as they stand, wide ones in UTF-8.
TQBString<char> FileName(TPLCSTR<char> path) { return TQBString<char>(path); }
TQBString<char> FileName(TPLCSTR<wchar_t> path) { return UnicodeToUTF8(path); }

void LinesFromBytes(TQBStringVector<char> &v, const TQBString<char> &bytes) { v.SetLine(bytes); }
// Each byte becomes one wide character, so UTF-8 sequences in a file are not decoded.
void LinesFromBytes(TQBStringVector<wchar_t> &v, const TQBString<char> &bytes) {
  v.SetLine(AsciiToUnicode(bytes));
}

TQBString<char> BytesOfText(const TQBString<char> &text) { return text; }
TQBString<char> BytesOfText(const TQBString<wchar_t> &text) { return UnicodeToAscii(text, '?'); }

} // namespace

// Yields at most max pieces, the last holding the unsplit rest: "a,b,c" with max 2 gives "a" and
// "b,c". There is at least one piece, so an empty text gives one empty string.
template <class T>
TQBStringVector<T> &TQBStringVector<T>::SetSplit(TPLCSTR<T> text, TPLCSTR<T> sep, size_t max) {
  this->clear();
  // Without the zero case, 0 - 1 would wrap to the largest size_t and remove the limit. A max of 0
  // acts like 1.
  size_t limit = max == 0 ? 0 : max - 1;
  size_t pos = 0;
  // An empty separator would be found everywhere: the text stays whole.
  if (!sep.empty()) {
    while (this->size() < limit) {
      size_t p = text.Find(sep, pos);
      if (p == TPLCSTR<T>::npos)
        break;
      // Adjacent separators give p == pos and thus an empty piece: "a,,b" has three.
      this->emplace_back(text.c_str() + pos, p - pos);
      pos = p + sep.size();
    }
  }
  this->emplace_back(text.Mid(pos));
  return *this;
}

template <class T> TQBString<T> TQBStringVector<T>::GetJoin(TPLCSTR<T> sep) const {
  TQBString<T> r;
  for (size_t i = 0; i < this->size(); ++i) {
    if (i)
      r += sep;
    r += (*this)[i];
  }
  return r;
}

// A final line end adds no empty line: "a\r\nb\n" gives "a" and "b". Returns the size of the whole
// list, including earlier items.
template <class T> size_t TQBStringVector<T>::SetLine(TPLCSTR<T> text) {
  size_t start = 0, n = text.size();
  while (start < n) {
    size_t lf = text.Find(T('\n'), start);
    if (lf == TPLCSTR<T>::npos) {
      this->emplace_back(text.c_str() + start, n - start);
      break;
    }
    size_t end = lf;
    // The first test keeps the look back inside the current line; for an empty first line, end - 1
    // would wrap. One carriage return at most is dropped.
    if (end > start && text[end - 1] == T('\r'))
      --end;
    this->emplace_back(text.c_str() + start, end - start);
    start = lf + 1;
  }
  return this->size();
}

template <class T> TQBString<T> TQBStringVector<T>::GetLine(TPLCSTR<T> sep, bool trailing) const {
  TQBString<T> r;
  for (size_t i = 0; i < this->size(); ++i) {
    r += (*this)[i];
    if (trailing || i + 1 < this->size())
      r += sep;
  }
  return r;
}

template <class T> bool TQBStringVector<T>::ReadLineFile(TPLCSTR<T> path) {
  TQBString<char> name = FileName(path);
  FILE *f = std::fopen(name.c_str(), "rb");
  if (!f)
    return false;
  TQBString<char> bytes;
  // Only a regular file's size is a useful hint: a directory on ext4
  // reports the largest offset, and reserving that throws.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(size_t(st.st_size));
  // Read to the end rather than trusting the size: files can change, and
  // some (pipes, /proc) report none.
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.append(chunk, got);
  std::fclose(f);
  // Splitting waits for the whole file, so a line that crosses two chunks is not cut.
  LinesFromBytes(*this, bytes);
  return true;
}

template <class T> bool TQBStringVector<T>::WriteLineFile(TPLCSTR<T> path) const {
  TQBString<char> name = FileName(path);
  static const T crlf[] = {T('\r'), T('\n')};
  TQBString<char> bytes = BytesOfText(GetLine(TPLCSTR<T>(crlf, 2), true));
  // Opening empties an existing file, so the text is fully built beforehand.
  FILE *f = std::fopen(name.c_str(), "w");
  if (!f)
    return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A lost write must not look like success.
  if (std::fclose(f) != 0)
    ok = false;
  return ok;
}

// itemStart means the current item has no character yet. "a, b\,c,,d" gives "a", "b,c", an empty
// item and "d". A comma at the very end adds nothing.
template <class T> size_t TQBStringVector<T>::SetCommaList(TPLCSTR<T> text) {
  bool itemStart = true;
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    T c = text[i];
    if (c == T(',')) {
      if (itemStart)
        this->emplace_back();
      else
        itemStart = true;
      continue;
    }
    // Skips blanks before an item; those inside or after it are kept.
    if (c == T(' ') && itemStart)
      continue;
    // Comes after the comma and blank tests, so an escaped character is stored as text. Before
    // other characters the backslash stays literal.
    if (c == T('\\') && i + 1 < n && (text[i + 1] == T(' ') || text[i + 1] == T(',')))
      c = text[++i];
    if (itemStart)
      this->emplace_back();
    this->back() += c;
    itemStart = false;
  }
  return this->size();
}

template <class T> TQBString<T> TQBStringVector<T>::GetCommaList() const {
  TQBString<T> r;
  for (size_t i = 0; i < this->size(); ++i) {
    if (i) {
      r += T(',');
      r += T(' ');
    }
    const TQBString<T> &item = (*this)[i];
    for (size_t k = 0; k < item.size(); ++k) {
      T c = item[k];
      // Unescaped, a comma would end the item on reading and a leading blank would be skipped.
      if (c == T(',') || (k == 0 && c == T(' ')))
        r += T('\\');
      r += c;
    }
  }
  return r;
}

// Quotes may open and close inside a parameter: ab"c d"e gives one, "abc de". started tells an
// empty quoted parameter from no parameter at all.
template <class T> size_t TQBStringVector<T>::SetParameter(TPLCSTR<T> text, bool escape, int max) {
  this->clear();
  TQBString<T> cur;
  bool started = false, quoted = false;
  size_t n = text.size();
  // The extra round at i == n supplies a blank that ends a last unquoted parameter.
  for (size_t i = 0; i <= n; ++i) {
    T c = i < n ? text[i] : T(' ');
    // With max - 1 items stored, the rest is taken verbatim, quotes included: a "b c" d with max 2
    // gives a and "b c" d.
    if (!IsSeparator(c) && max != 0 && int64_t(this->size()) >= int64_t(max) - 1) {
      this->emplace_back(text.Mid(i));
      break;
    }
    if (c == T('"')) {
      quoted = !quoted;
      started = true;
      continue;
    }
    if (c == T('\\') && escape && quoted && i + 1 < n) {
      T next = text[i + 1];
      T ch = T(0);
      // Counts the characters consumed after the backslash; 0 means no known escape, and the
      // backslash is kept.
      size_t used = 0;
      if (next == T('"') || next == T('\\')) {
        ch = next;
        used = 1;
      } else if (next == T('n')) {
        ch = T('\n');
        used = 1;
      } else if (next == T('r')) {
        ch = T('\r');
        used = 1;
      } else if (next == T('t')) {
        ch = T('\t');
        used = 1;
      } else if (next >= T('0') && next <= T('9') && i + 2 < n && text[i + 2] >= T('0') &&
                 text[i + 2] <= T('9')) {
        // Two decimal digits, not octal: \27 gives code 27.
        ch = T((next - T('0')) * 10 + (text[i + 2] - T('0')));
        used = 2;
      }
      if (used) {
        cur += ch;
        started = true;
        i += used;
        continue;
      }
    }
    if (IsSeparator(c) && !quoted) {
      if (started)
        this->push_back(cur);
      cur.Clear();
      started = false;
      continue;
    }
    cur += c;
    started = true;
  }
  return this->size();
}

template <class T> TQBString<T> TQBStringVector<T>::GetParameter(bool escape, T sep) const {
  TQBString<T> r;
  for (size_t i = 0; i < this->size(); ++i) {
    if (i)
      r += sep;
    const TQBString<T> &item = (*this)[i];
    // An empty item needs quotes, or it would vanish between the separators.
    bool bare = !item.empty();
    for (T c : item)
      if (IsSeparator(c)) {
        bare = false;
        break;
      }
    if (bare) {
      r += item;
      continue;
    }
    r += T('"');
    for (T c : item) {
      if (!escape) {
        r += c;
      } else if (c == T('"') || c == T('\\')) {
        r += T('\\');
        r += c;
      } else if (c == T('\n')) {
        r += T('\\');
        r += T('n');
      } else if (c == T('\r')) {
        r += T('\\');
        r += T('r');
      } else if (c == T('\t')) {
        r += T('\\');
        r += T('t');
      } else if (IsSeparator(c) && c != T(' ')) {
        // Codes here are below 32, so two digits are enough: 7 becomes \07.
        unsigned code = unsigned(c);
        r += T('\\');
        r += T('0' + code / 10);
        r += T('0' + code % 10);
      } else {
        r += c;
      }
    }
    r += T('"');
  }
  return r;
}

// Joins each item of a with each of b, a being the outer loop: {x, y} and {1, 2} give x1, x2, y1,
// y2. An empty operand gives an empty list.
template <class T>
TQBStringVector<T> &TQBStringVector<T>::Mul(const TQBStringVector &a, const TQBStringVector &b) {
  // An operand that is this list is copied before the list is cleared.
  TQBStringVector copyA, copyB;
  const TQBStringVector *pa = &a;
  const TQBStringVector *pb = &b;
  if (pa == this) {
    copyA = a;
    pa = &copyA;
  }
  if (pb == this) {
    copyB = b;
    pb = &copyB;
  }
  this->clear();
  this->reserve(pa->size() * pb->size());
  for (const TQBString<T> &x : *pa)
    for (const TQBString<T> &y : *pb) {
      this->emplace_back(x);
      this->back() += y;
    }
  return *this;
}

// Passing this list as an operand relies on the copy Mul makes before clearing.
template <class T> TQBStringVector<T> &TQBStringVector<T>::MulLeft(const TQBStringVector &a) {
  return Mul(a, *this);
}
template <class T> TQBStringVector<T> &TQBStringVector<T>::MulRight(const TQBStringVector &b) {
  return Mul(*this, b);
}

// Prefixes the items in place, so their number stays the same.
template <class T> TQBStringVector<T> &TQBStringVector<T>::MulLeft(TPLCSTR<T> text) {
  for (TQBString<T> &item : *this)
    item.insert(0, text.c_str_safe(), text.size());
  return *this;
}

template <class T> TQBStringVector<T> &TQBStringVector<T>::MulRight(TPLCSTR<T> text) {
  for (TQBString<T> &item : *this)
    item += text;
  return *this;
}

// The method bodies live in this source file, so these two instantiations are what other files
// link against.
template class TQBStringVector<char>;
template class TQBStringVector<wchar_t>;
