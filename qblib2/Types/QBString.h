// The library's string: std::basic_string with formatting, replacement,
// trimming, substrings, natural-order comparison and streaming added.
// Searching, comparing, number parsing and hashing go through the view.
//
// The pooled string streams live here too: formatted output into a string
// through one reusable stream object per thread and character type.
#pragma once

#include "qblib2/Types/LCStr.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Both names are needed early: the string returns stream references by value, and the stream
// reference stores and returns strings.
template <class T> class TQBString;
template <class T> class TQBStringOStreamRef;

// Adds no data of its own, so a base_t can be copied or moved in without losing anything. Many
// members hide the base versions to return this type. The base has no virtual destructor, so an
// object must not be deleted through a base_t pointer.
template <class T> class TQBString : public std::basic_string<T> {
public:
  typedef std::basic_string<T> base_t;
  typedef TPLCSTR<T> lcstr_t;
  typedef typename base_t::size_type size_type;
  typedef typename base_t::iterator iterator;
  typedef typename base_t::const_iterator const_iterator;
  using base_t::npos;

  // Construction and assignment.
  TQBString() = default;
  TQBString(const TQBString &) = default;
  TQBString(TQBString &&) noexcept = default;
  // Implicit on purpose of use: results of standard operations that yield a plain basic_string
  // convert back to this type.
  TQBString(const base_t &s) : base_t(s) {}
  TQBString(base_t &&s) noexcept : base_t(std::move(s)) {}
  // The base constructor needs a valid pointer, so the argument goes through CheckNull first. The
  // overload with a length has no such step: its caller must supply n readable characters.
  TQBString(const T *s) : base_t(CheckNull(s)) {}
  TQBString(const T *s, size_t n) : base_t(s, n) {}
  TQBString(TPLCSTR<T> v) : base_t(v.c_str_safe(), v.size()) {}
  TQBString(std::basic_string_view<T> v) : base_t(v) {}
  // The character comes first and the count second, the reverse of assign(n, c) and the standard
  // constructor: TQBString('x', 3) gives "xxx".
  TQBString(const T &c, size_t n) : base_t(n, c) {}
  TQBString(const std::basic_ostringstream<T> &o);
  // a followed by b; an invalid view counts as empty.
  TQBString(TPLCSTR<T> a, TPLCSTR<T> b) : base_t(a.c_str_safe(), a.size()) {
    base_t::append(b.c_str_safe(), b.size());
  }

  TQBString &operator=(const TQBString &) = default;
  TQBString &operator=(TQBString &&) noexcept = default;
  TQBString &operator=(const base_t &s) {
    base_t::assign(s);
    return *this;
  }
  // Takes over the contents of s; afterwards s is valid but its value is unspecified, so assign to
  // it before reading it.
  TQBString &operator=(base_t &&s) noexcept {
    base_t::operator=(std::move(s));
    return *this;
  }
  TQBString &operator=(const T *s) {
    base_t::assign(CheckNull(s));
    return *this;
  }
  // Gives a string of length one for each value of c. T(0) yields one stored null character, not
  // an empty string.
  TQBString &operator=(T c) {
    base_t::assign(1, c);
    return *this;
  }
  TQBString &operator=(TPLCSTR<T> v) {
    base_t::assign(v.c_str_safe(), v.size());
    return *this;
  }
  TQBString &operator=(const std::basic_ostringstream<T> &o);

  TQBString &operator+=(T c) {
    base_t::push_back(c);
    return *this;
  }
  TQBString &operator+=(const T *s) {
    base_t::append(CheckNull(s));
    return *this;
  }
  TQBString &operator+=(const base_t &s) {
    base_t::append(s);
    return *this;
  }
  TQBString &operator+=(TPLCSTR<T> v) {
    base_t::append(v.c_str_safe(), v.size());
    return *this;
  }
  TQBString &operator+=(const std::basic_ostringstream<T> &o);

  // The standard editing operations, returning this type so chains keep it.
  TQBString &assign(const base_t &s) {
    base_t::assign(s);
    return *this;
  }
  TQBString &assign(base_t &&s) {
    base_t::assign(std::move(s));
    return *this;
  }
  // A pos beyond s.size() throws std::out_of_range, while n is cut to what is left. The append,
  // insert and replace overloads with a source position follow the same rule.
  TQBString &assign(const base_t &s, size_type pos, size_type n = npos) {
    base_t::assign(s, pos, n);
    return *this;
  }
  TQBString &assign(const T *s) {
    base_t::assign(CheckNull(s));
    return *this;
  }
  TQBString &assign(const T *s, size_type n) {
    base_t::assign(s, n);
    return *this;
  }
  TQBString &assign(size_type n, T c) {
    base_t::assign(n, c);
    return *this;
  }
  TQBString &assign(TPLCSTR<T> v) {
    base_t::assign(v.c_str_safe(), v.size());
    return *this;
  }
  // The iterator_category condition removes this overload for plain integers. Without it,
  // assign(3, 65) would match here with It = int; with it the call reaches the count and character
  // overload and a narrow string becomes "AAA".
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  TQBString &assign(It first, It last) {
    base_t::assign(first, last);
    return *this;
  }

  TQBString &append(const base_t &s) {
    base_t::append(s);
    return *this;
  }
  TQBString &append(const base_t &s, size_type pos, size_type n = npos) {
    base_t::append(s, pos, n);
    return *this;
  }
  TQBString &append(const T *s) {
    base_t::append(CheckNull(s));
    return *this;
  }
  TQBString &append(const T *s, size_type n) {
    base_t::append(s, n);
    return *this;
  }
  TQBString &append(size_type n, T c) {
    base_t::append(n, c);
    return *this;
  }
  TQBString &append(TPLCSTR<T> v) {
    base_t::append(v.c_str_safe(), v.size());
    return *this;
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  TQBString &append(It first, It last) {
    base_t::append(first, last);
    return *this;
  }

  TQBString &insert(size_type pos, const base_t &s) {
    base_t::insert(pos, s);
    return *this;
  }
  TQBString &insert(size_type pos, const base_t &s, size_type spos, size_type n = npos) {
    base_t::insert(pos, s, spos, n);
    return *this;
  }
  TQBString &insert(size_type pos, const T *s) {
    base_t::insert(pos, CheckNull(s));
    return *this;
  }
  TQBString &insert(size_type pos, const T *s, size_type n) {
    base_t::insert(pos, s, n);
    return *this;
  }
  TQBString &insert(size_type pos, size_type n, T c) {
    base_t::insert(pos, n, c);
    return *this;
  }
  // The overloads taking an iterator position return an iterator, as the standard ones do, so they
  // end a chain. Use the result to go on, because an insertion may reallocate and invalidate p.
  iterator insert(const_iterator p, T c) { return base_t::insert(p, c); }
  iterator insert(const_iterator p, size_type n, T c) { return base_t::insert(p, n, c); }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  iterator insert(const_iterator p, It first, It last) {
    return base_t::insert(p, first, last);
  }

  // Replaces at most n characters from pos on: n is cut at the end of the string, but a pos beyond
  // the size throws std::out_of_range. The two lengths may differ, and the tail moves accordingly.
  TQBString &replace(size_type pos, size_type n, const base_t &s) {
    base_t::replace(pos, n, s);
    return *this;
  }
  TQBString &replace(size_type pos, size_type n, const base_t &s, size_type spos,
                     size_type sn = npos) {
    base_t::replace(pos, n, s, spos, sn);
    return *this;
  }
  TQBString &replace(size_type pos, size_type n, const T *s) {
    base_t::replace(pos, n, CheckNull(s));
    return *this;
  }
  TQBString &replace(size_type pos, size_type n, const T *s, size_type sn) {
    base_t::replace(pos, n, s, sn);
    return *this;
  }
  TQBString &replace(size_type pos, size_type n, size_type cn, T c) {
    base_t::replace(pos, n, cn, c);
    return *this;
  }
  TQBString &replace(const_iterator i1, const_iterator i2, const base_t &s) {
    base_t::replace(i1, i2, s);
    return *this;
  }
  TQBString &replace(const_iterator i1, const_iterator i2, const T *s) {
    base_t::replace(i1, i2, CheckNull(s));
    return *this;
  }
  TQBString &replace(const_iterator i1, const_iterator i2, const T *s, size_type sn) {
    base_t::replace(i1, i2, s, sn);
    return *this;
  }
  TQBString &replace(const_iterator i1, const_iterator i2, size_type cn, T c) {
    base_t::replace(i1, i2, cn, c);
    return *this;
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  TQBString &replace(const_iterator i1, const_iterator i2, It first, It last) {
    base_t::replace(i1, i2, first, last);
    return *this;
  }

  // Without arguments this empties the string. A pos equal to the size removes nothing; a larger
  // one throws std::out_of_range.
  TQBString &erase(size_type pos = 0, size_type n = npos) {
    base_t::erase(pos, n);
    return *this;
  }
  iterator erase(const_iterator p) { return base_t::erase(p); }
  iterator erase(const_iterator first, const_iterator last) { return base_t::erase(first, last); }

  // Access.
  TPLCSTR<T> lc_str() const { return TPLCSTR<T>(this->data(), this->size()); }
  // Lets a string be passed wherever a view is expected. The view is built on this string's own
  // storage, so it must not be used after the string is destroyed or an edit reallocates it.
  operator TPLCSTR<T>() const { return lc_str(); }
  size_t GetLength() const { return this->size(); }
  // The terminator is not counted: three wide characters of 4 bytes each give 12.
  size_t sizeInBytes() const { return this->size() * sizeof(T); }
  bool IsEmpty() const { return this->empty(); }
  void Clear() { base_t::clear(); }
  // An empty string gives null here and in endPtr, so a loop from one to the other runs zero
  // times. This differs from data(), which is not null for an empty string; callers must not
  // dereference the result unchecked.
  T *beginPtr() { return this->empty() ? nullptr : &base_t::operator[](0); }
  T *endPtr() { return this->empty() ? nullptr : &base_t::operator[](0) + this->size(); }
  const T *beginPtr() const { return this->empty() ? nullptr : this->data(); }
  const T *endPtr() const { return this->empty() ? nullptr : this->data() + this->size(); }
  // Accepts each integral index type without a range check. A negative index converts to a huge
  // size_type, so the caller must keep i within the string.
  template <class I, class = std::enable_if_t<std::is_integral<I>::value>> T &operator[](I i) {
    return base_t::operator[](size_type(i));
  }
  template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
  const T &operator[](I i) const {
    return base_t::operator[](size_type(i));
  }
  // Counts from the end, with 0 as the last character: for "abc", i = 1 gives index 3 - 1 - 1 = 1,
  // the 'b'. Valid values run from 0 to size - 1, so an empty string has none.
  T &GetReverse(int i) { return base_t::operator[](this->size() - 1 - size_type(i)); }
  const T &GetReverse(int i) const { return base_t::operator[](this->size() - 1 - size_type(i)); }

  // Substrings; requests outside the string give empty strings.
  TQBString Mid(size_t pos, size_t n) const { return TQBString(lc_str().Mid(pos, n)); }
  TQBString Mid(size_t pos) const { return TQBString(lc_str().Mid(pos)); }
  // The view picks the range and the constructor copies it, so the result stays valid when this
  // string changes. The same holds for Mid and Right.
  TQBString Left(size_t n) const { return TQBString(lc_str().Left(n)); }
  TQBString Right(size_t n) const { return TQBString(lc_str().Right(n)); }
  TQBString LeftTo(T c) const;
  TQBString RightTo(T c) const;
  TQBString SpanIncluding(TPLCSTR<T> set) const;
  TQBString SpanExcluding(TPLCSTR<T> set) const;

  // Editing in place.
  size_t TrimRight(T c);
  size_t TrimLeft(T c);
  size_t TrimRight(TPLCSTR<T> set);
  size_t TrimLeft(TPLCSTR<T> set);
  // Returns the sum of both trims. Separate statements fix the order, right end first; in a single
  // expression the order of the two calls would be unspecified.
  size_t Trim(T c) {
    size_t n = TrimRight(c);
    return n + TrimLeft(c);
  }
  // The set is wrapped in a view once, so its length is not worked out again for the second trim.
  size_t Trim(const T *set) {
    TPLCSTR<T> s(set);
    size_t n = TrimRight(s);
    return n + TrimLeft(s);
  }
  TQBString &MakeLower();
  TQBString &MakeUpper();
  TQBString &MakeReverse();
  size_t Remove(T c);
  // Follows the base erase: a pos equal to the size changes nothing, and one beyond it throws
  // std::out_of_range.
  TQBString &RemoveAt(size_t pos) {
    base_t::erase(pos, 1);
    return *this;
  }
  TQBString &RemoveAt(size_t pos, size_t n) {
    base_t::erase(pos, n);
    return *this;
  }
  // The default max is the largest size_t, which in practice sets no limit.
  size_t ReplaceStr(TPLCSTR<T> from, TPLCSTR<T> to, size_t max = size_t(-1));
  TQBString &Format(const T *fmt, ...);
  TQBString &FormatV(const T *fmt, va_list args);
  // The process-wide formatting size of this character type, in characters.
  static size_t GetFormatSize();

  // Forwarded to the view.
  size_t Find(TPLCSTR<T> text, size_t pos = 0) const { return lc_str().Find(text, pos); }
  size_t Find(T c, size_t pos = 0) const { return lc_str().Find(c, pos); }
  size_t FindOf(TPLCSTR<T> set, size_t pos = 0) const { return lc_str().FindOf(set, pos); }
  size_t FindNotOf(TPLCSTR<T> set, size_t pos = 0) const { return lc_str().FindNotOf(set, pos); }
  size_t FindNoCase(TPLCSTR<T> text, size_t pos = 0) const {
    return lc_str().FindNoCase(text, pos);
  }
  size_t FindNoCase(T c, size_t pos = 0) const { return lc_str().FindNoCase(c, pos); }
  size_t FindReverse(TPLCSTR<T> text) const { return lc_str().FindReverse(text); }
  size_t FindReverse(T c) const { return lc_str().FindReverse(c); }
  size_t FindReverseOf(TPLCSTR<T> set) const { return lc_str().FindReverseOf(set); }
  size_t FindReverseNoCase(TPLCSTR<T> text) const { return lc_str().FindReverseNoCase(text); }
  size_t FindReverseNoCase(T c) const { return lc_str().FindReverseNoCase(c); }
  // pos is widened with its sign: -1 searches the whole string.
  bool Contains(TPLCSTR<T> text, int pos, bool fromEnd = false) const {
    return lc_str().Contains(text, size_t(int64_t(pos)), fromEnd);
  }
  bool ContainsNoCase(TPLCSTR<T> text, int pos, bool fromEnd = false) const {
    return lc_str().ContainsNoCase(text, size_t(int64_t(pos)), fromEnd);
  }
  int Compare(TPLCSTR<T> other) const { return lc_str().Compare(other); }
  int CompareNoCase(TPLCSTR<T> other) const { return lc_str().CompareNoCase(other); }
  bool Equal(TPLCSTR<T> other) const { return lc_str().Equal(other); }
  bool EqualNoCase(TPLCSTR<T> other) const { return lc_str().EqualNoCase(other); }
  bool IsNumber() const { return lc_str().IsNumber(); }
  bool IsHexNumber() const { return lc_str().IsHexNumber(); }
  bool IsFloatNumber() const { return lc_str().IsFloatNumber(); }
  int32_t ToInt() const { return lc_str().ToInt(); }
  uint32_t ToUInt() const { return lc_str().ToUInt(); }
  int32_t ToHexInt() const { return lc_str().ToHexInt(); }
  double ToFloat() const { return lc_str().ToFloat(); }
  uint64_t GetHash() const { return lc_str().GetHash(); }

  // Natural order: runs of digits compare by their value.
  int CompareNum(TPLCSTR<T> other) const;

  // Narrow to wide (each byte its own code) and wide to narrow ("?" above 255).
  template <class U = T, class = std::enable_if_t<std::is_same<U, char>::value>>
  TQBString<wchar_t> ToUnicode() const;
  // U repeats T as a parameter of the method so that the condition depends on the method itself.
  // Tested directly on T, it would fail as soon as the class was instantiated for the other
  // character type, instead of just hiding this conversion.
  template <class U = T, class = std::enable_if_t<std::is_same<U, wchar_t>::value>>
  TQBString<char> ToAscii() const;

  // Streaming: the text written is appended to this string.
  TQBStringOStreamRef<T> ostrm();
  // Allows a string to be passed directly to a function that takes a stream reference by value.
  operator TQBStringOStreamRef<T>();
  // The returned object holds a pooled stream until the end of the full expression. In s << a <<
  // b, the first operator creates it and the second writes to the same one. The text may still be
  // in its buffer until then, so reading s within the same expression can miss it.
  template <class V> TQBStringOStreamRef<T> operator<<(const V &value);
  // Needed for names such as std::endl, which are templates themselves: V could not be deduced
  // from them, while this exact function type selects the right instance.
  TQBStringOStreamRef<T> operator<<(std::basic_ostream<T> &(*m)(std::basic_ostream<T> &));
  // The same for manipulators that act on ios_base, such as std::hex.
  TQBStringOStreamRef<T> operator<<(std::ios_base &(*m)(std::ios_base &));

private:
  // The constructors, assignments and editing methods that take a pointer without a length send it
  // through here before the base class looks for its terminator.
  static const T *CheckNull(const T *s);
};

// From the character-set conversion (qblib2/Types/Charset.h).
TQBString<wchar_t> AsciiToUnicode(TPLCSTR<char> text);
// Declared here so that the conversions below can call it without this header including the
// conversion header.
TQBString<char> UnicodeToAscii(TPLCSTR<wchar_t> text, char replacement);

// The default template arguments stay in the class, because the language does not allow them to be
// repeated in the definition.
template <class T> template <class U, class> TQBString<wchar_t> TQBString<T>::ToUnicode() const {
  return AsciiToUnicode(lc_str());
}
template <class T> template <class U, class> TQBString<char> TQBString<T>::ToAscii() const {
  return UnicodeToAscii(lc_str(), '?');
}

// Ordinary members are not instantiated again in each source file. Those without a body in this
// header, such as TrimRight, come from an explicit instantiation elsewhere, so another character
// type would not find them here.
extern template class TQBString<char>;
extern template class TQBString<wchar_t>;

// ---------------------------------------------------------------------------
// Pooled string streams.

// Collects up to 255 characters, then moves them into the target in one
// append; the 256th slot holds the character that caused the overflow.
template <class T> class TQBStringOStreamBuf : public std::basic_streambuf<T> {
public:
  typedef typename std::basic_streambuf<T>::int_type int_type;
  typedef typename std::basic_streambuf<T>::traits_type traits_type;
  enum { BufferSize = 256 };

  // m_buffer starts uninitialised. That does no harm, because the put area is empty and the flush
  // reads just the characters written since the last reset.
  TQBStringOStreamBuf() : m_target(nullptr) { ResetPut(); }
  ~TQBStringOStreamBuf() override = default;

  TQBString<T> *GetTarget() const { return m_target; }
  // Resetting the put area discards pending characters, so text meant for the old target has to be
  // flushed before this call, as Release does.
  void SetTarget(TQBString<T> *target) {
    m_target = target;
    ResetPut();
  }
  // Moves the pending characters into the target.
  void Flush() { overflow(traits_type::eof()); }

protected:
  int_type overflow(int_type c) override;

private:
  // The put area ends one slot before the array does. That reserved slot lets overflow store its
  // character without a bounds check.
  void ResetPut() { this->setp(m_buffer, m_buffer + BufferSize - 1); }

  // Not owned. Null while no string is attached, in which case overflow drops the pending text.
  TQBString<T> *m_target;
  T m_buffer[BufferSize];
};

// The pooled object: the buffer and the stream that writes into it.
template <class T>
class TQBStringOStreamBufStream : public TQBStringOStreamBuf<T>, public std::basic_ostream<T> {
public:
  // The buffer is the first base, so it is fully built when the stream base receives its address.
  TQBStringOStreamBufStream()
      : TQBStringOStreamBuf<T>(), std::basic_ostream<T>(
                                      static_cast<TQBStringOStreamBuf<T> *>(this)) {}
  // Brings a reused object back to a fresh stream state.
  void Reinit() { this->init(static_cast<TQBStringOStreamBuf<T> *>(this)); }
};

// Holds a pooled stream object from construction to destruction; its text
// goes to the target string.
template <class T> class TQBStringOStreamRef {
public:
  typedef TQBStringOStreamBufStream<T> object_t;
  typedef std::basic_ostream<T> &(*manip_t)(std::basic_ostream<T> &);
  typedef std::ios_base &(*ios_manip_t)(std::ios_base &);

  // Returns a reference to the pointer itself, so the caller can change what the slot holds as
  // well as read it.
  static object_t *&get_tls_streambuf();
  static object_t *alloc_stream();
  // Counterpart of alloc_stream: an object taken in the constructor comes back here once, through
  // Release.
  static void free_stream(object_t *obj);

  // Keeps the address of target, which therefore has to stay alive and in place until this object
  // is released.
  explicit TQBStringOStreamRef(TQBString<T> &target) : m_obj(alloc_stream()) {
    m_obj->SetTarget(&target);
  }
  // Delegation matters here: once the first constructor has finished, the object counts as
  // constructed. If writing the value throws, the destructor still runs and the pooled stream is
  // returned. The two manipulator constructors rely on this too.
  template <class V>
  TQBStringOStreamRef(TQBString<T> &target, const V &value) : TQBStringOStreamRef(target) {
    get_stream() << value;
  }
  TQBStringOStreamRef(TQBString<T> &target, manip_t m) : TQBStringOStreamRef(target) {
    m(get_stream());
  }
  TQBStringOStreamRef(TQBString<T> &target, ios_manip_t m) : TQBStringOStreamRef(target) {
    m(get_stream());
  }
  // Clearing the source leaves one owner, so the stream is released once. A moved-from object may
  // be destroyed but not written to, since get_stream dereferences m_obj without a check.
  TQBStringOStreamRef(TQBStringOStreamRef &&o) noexcept : m_obj(o.m_obj) { o.m_obj = nullptr; }
  // A copy would release the same pooled stream a second time.
  TQBStringOStreamRef(const TQBStringOStreamRef &) = delete;
  TQBStringOStreamRef &operator=(const TQBStringOStreamRef &) = delete;
  TQBStringOStreamRef &operator=(TQBStringOStreamRef &&) = delete;
  ~TQBStringOStreamRef() { Release(); }

  // Returns a reference to this object, which is often a temporary. Do not keep the result of s <<
  // 1 << 2 in a reference: the object is gone at the end of the statement.
  template <class V> TQBStringOStreamRef &operator<<(const V &value) {
    get_stream() << value;
    return *this;
  }
  TQBStringOStreamRef &operator<<(manip_t m) {
    m(get_stream());
    return *this;
  }
  TQBStringOStreamRef &operator<<(ios_manip_t m) {
    m(get_stream());
    return *this;
  }

  std::basic_ostream<T> &get_stream() { return *m_obj; }
  // Flushes first, so that everything written so far is in the result. The reference is to the
  // target itself, not to a copy, and later output changes it.
  const TQBString<T> &str() {
    m_obj->Flush();
    return *m_obj->GetTarget();
  }
  operator const TQBString<T> &() { return str(); }
  // The view covers the target as it is now. Further output may reallocate the string and leave
  // the view dangling.
  operator TPLCSTR<T>() { return str().lc_str(); }

private:
  void Release();

  // Null after a move or Release, which turns another Release into a no-op.
  object_t *m_obj;
};

namespace qbstring_detail {
// A base class rather than a member, because bases are built in order and outlive the derived
// class's members. The text thus exists before the stream reference attaches to it and is still
// there when that reference flushes in its destructor.
template <class T> struct SOwnText { TQBString<T> m_text; };
} // namespace qbstring_detail

// A self-contained string stream: its own text and a reference to it.
template <class T>
class TQBStringOStream : private qbstring_detail::SOwnText<T>, public TQBStringOStreamRef<T> {
public:
  TQBStringOStream() : TQBStringOStreamRef<T>(this->m_text) {}
  // The stream reference points at this object's own m_text, so a copy would need a different
  // target. Declaring this also suppresses the implicit move.
  TQBStringOStream(const TQBStringOStream &) = delete;
  TQBStringOStream &operator=(const TQBStringOStream &) = delete;
};

// Moves the buffer into the target and stores c with it, unless c is end-of-file. Writing 300
// characters one by one fills 255 slots; the 256th arrives here, 256 go out in one append, and 44
// stay pending.
template <class T>
typename TQBStringOStreamBuf<T>::int_type TQBStringOStreamBuf<T>::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *this->pptr() = traits_type::to_char_type(c);
    // Counts the reserved slot as used, so that the append below includes it.
    this->pbump(1);
  }
  if (m_target && this->pptr() != this->pbase())
    m_target->append(this->pbase(), size_t(this->pptr() - this->pbase()));
  // Must follow the append, because it forgets what the buffer held.
  ResetPut();
  // A result equal to end-of-file would signal failure and make the stream set its error state;
  // not_eof gives another value even for a plain flush.
  return traits_type::not_eof(c);
}

// The order matters: SetTarget discards pending text, so the flush comes first, and the target is
// detached before the object goes back, so that no pointer to the string stays behind in it.
template <class T> void TQBStringOStreamRef<T>::Release() {
  if (!m_obj)
    return;
  m_obj->Flush();
  m_obj->SetTarget(nullptr);
  free_stream(m_obj);
  m_obj = nullptr;
}

template <class T> TQBStringOStreamRef<T> TQBString<T>::ostrm() {
  return TQBStringOStreamRef<T>(*this);
}
template <class T> TQBString<T>::operator TQBStringOStreamRef<T>() {
  return TQBStringOStreamRef<T>(*this);
}
// Member templates are not covered by the explicit instantiation of the class, so the body has to
// be visible here for each V.
template <class T>
template <class V>
TQBStringOStreamRef<T> TQBString<T>::operator<<(const V &value) {
  return TQBStringOStreamRef<T>(*this, value);
}
template <class T>
TQBStringOStreamRef<T>
TQBString<T>::operator<<(std::basic_ostream<T> &(*m)(std::basic_ostream<T> &)) {
  return TQBStringOStreamRef<T>(*this, m);
}
template <class T>
TQBStringOStreamRef<T> TQBString<T>::operator<<(std::ios_base &(*m)(std::ios_base &)) {
  return TQBStringOStreamRef<T>(*this, m);
}

// The pool functions have no body in this header; they come from the explicit instantiations for
// these two types.
extern template class TQBStringOStreamRef<char>;
extern template class TQBStringOStreamRef<wchar_t>;
