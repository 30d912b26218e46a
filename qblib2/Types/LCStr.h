// String view: a non-owning pointer-and-length run of narrow or wide
// characters, with the library's search, comparison, number parsing and
// hashing. Every text-reading operation of the library takes one by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A null pointer marks the invalid view, while an empty view may still point somewhere. The view
// does not keep its text alive, and the text need not end in a zero, so c_str() suits
// zero-terminated interfaces only if the source is known to have a terminator.
template <class T> class TPLCSTR {
public:
  typedef T value_type;
  typedef const T *const_iterator;
  // As the pos of Contains and ContainsNoCase this value means a search at any position.
  static constexpr size_t npos = size_t(-1);

  TPLCSTR() : m_p(nullptr), m_n(0) {}
  // Null gives the invalid view instead of being measured. The length ends at the first zero, so
  // text with embedded zeros needs the constructor with a count.
  TPLCSTR(const T *s) : m_p(s), m_n(s ? std::char_traits<T>::length(s) : 0) {}
  TPLCSTR(const T *s, size_t n) : m_p(s), m_n(n) {}
  // The string must outlive the view and must not be changed meanwhile in a way that moves its
  // characters.
  TPLCSTR(const std::basic_string<T> &s) : m_p(s.data()), m_n(s.size()) {}
  TPLCSTR(const std::basic_string_view<T> &s) : m_p(s.data()), m_n(s.size()) {}

  void clear() {
    m_p = nullptr;
    m_n = 0;
  }
  void setInvalid() { clear(); }
  bool isValid() const { return m_p != nullptr; }
  const T *c_str() const { return m_p; }
  // For callers that cannot take null: an invalid view gives a pointer to a single zero character.
  const T *c_str_safe() const { return m_p ? m_p : s_empty; }
  size_t size() const { return m_n; }
  size_t sizeInBytes() const { return m_n * sizeof(T); }
  bool empty() const { return m_n == 0; }
  const T *begin() const { return m_p; }
  const T *end() const { return m_p + m_n; }
  const T &operator[](size_t i) const { return m_p[i]; }
  const T &operator*() const { return *m_p; }

  // Moving the start: the caller keeps it inside the run.
  TPLCSTR &operator+=(size_t n) {
    // Pointer and length move in opposite directions, so end() stays put: dropping 2 of 5
    // characters leaves 3.
    m_p += n;
    m_n -= n;
    return *this;
  }
  TPLCSTR &operator-=(size_t n) {
    // Takes back characters that += dropped earlier; nothing here knows where the run began.
    m_p -= n;
    m_n += n;
    return *this;
  }
  TPLCSTR operator+(size_t n) const {
    TPLCSTR r(*this);
    r += n;
    return r;
  }
  TPLCSTR operator-(size_t n) const {
    TPLCSTR r(*this);
    r -= n;
    return r;
  }
  // Returned by value, so changing the result of ++v does not change v.
  TPLCSTR operator++() {
    *this += 1;
    return *this;
  }
  TPLCSTR operator--() {
    *this -= 1;
    return *this;
  }
  TPLCSTR operator++(int) {
    TPLCSTR r(*this);
    *this += 1;
    return r;
  }
  TPLCSTR operator--(int) {
    TPLCSTR r(*this);
    *this -= 1;
    return r;
  }

  // Sub-views; a start beyond the end gives the invalid empty view.
  TPLCSTR Mid(size_t pos, size_t n) const {
    if (pos > m_n)
      return TPLCSTR();
    // pos equal to m_n is allowed and gives an empty view at the end. The length is clamped:
    // Mid(3, 10) of five characters gives the last two.
    size_t rest = m_n - pos;
    return TPLCSTR(m_p + pos, n < rest ? n : rest);
  }
  // With pos beyond the end m_n - pos wraps, but the other overload rejects such a pos before it
  // uses the length.
  TPLCSTR Mid(size_t pos) const { return Mid(pos, m_n - pos); }
  TPLCSTR Left(size_t n) const { return Mid(0, n); }
  // Unlike Left this does not clamp: for n above m_n the start wraps to a value beyond the end and
  // the result is the invalid view, as with Right(5) of three characters.
  TPLCSTR Right(size_t n) const { return Mid(m_n - n, n); }

  size_t Find(TPLCSTR text, size_t pos = 0) const;
  size_t Find(T c, size_t pos = 0) const;
  size_t FindOf(TPLCSTR set, size_t pos = 0) const;
  size_t FindNotOf(TPLCSTR set, size_t pos = 0) const;
  size_t FindNoCase(TPLCSTR text, size_t pos = 0) const;
  size_t FindNoCase(T c, size_t pos = 0) const;
  size_t FindReverse(TPLCSTR text) const;
  size_t FindReverse(T c) const;
  size_t FindReverseOf(TPLCSTR set) const;
  size_t FindReverseNotOf(TPLCSTR set) const;
  size_t FindReverseNoCase(TPLCSTR text) const;
  size_t FindReverseNoCase(T c) const;
  bool Contains(TPLCSTR text, size_t pos, bool fromEnd) const;
  bool ContainsNoCase(TPLCSTR text, size_t pos, bool fromEnd) const;

  int Compare(TPLCSTR other) const;
  int CompareNoCase(TPLCSTR other) const;
  bool Equal(TPLCSTR other) const;
  bool EqualNoCase(TPLCSTR other) const;

  bool IsNumber() const;
  bool IsHexNumber() const;
  bool IsFloatNumber() const;
  int32_t ToInt() const;
  uint32_t ToUInt() const;
  int32_t ToHexInt() const;
  double ToFloat() const;

  uint64_t GetHash() const;

  // Hash function and less-than order in one, for containers keyed by views.
  struct hash {
    uint64_t operator()(TPLCSTR a) const { return a.GetHash(); }
    bool operator()(TPLCSTR a, TPLCSTR b) const { return a.Compare(b) < 0; }
  };

  // The case folding of the NoCase operations: ASCII letters only.
  static T ToUpper(T c) { return (c >= T('a') && c <= T('z')) ? T(c - T('a') + T('A')) : c; }
  static T ToLower(T c) { return (c >= T('A') && c <= T('Z')) ? T(c - T('A') + T('a')) : c; }

private:
  // Each case-sensitive operation and its NoCase twin share one body.
  bool MatchAt(size_t at, TPLCSTR text, bool noCase) const;
  size_t FindText(TPLCSTR text, size_t pos, bool noCase) const;
  size_t FindReverseText(TPLCSTR text, bool noCase) const;
  bool ContainsText(TPLCSTR text, size_t pos, bool fromEnd, bool noCase) const;
  int CompareText(TPLCSTR other, bool noCase) const;
  bool InSet(T c) const;

  static const T s_empty[1];
  const T *m_p;
  size_t m_n;
};

template <class T> const T TPLCSTR<T>::s_empty[1] = {T(0)};

// Declared here so that users do not instantiate the general ToFloat, which has no definition.
template <> double TPLCSTR<char>::ToFloat() const;
template <> double TPLCSTR<wchar_t>::ToFloat() const;

extern template class TPLCSTR<char>;
extern template class TPLCSTR<wchar_t>;
