/*
 * Holds the larger members of TQBString and the stream cache of TQBStringOStreamRef. The string
 * part covers filtering, trimming, replacing, printf-style formatting and a comparison that reads
 * digit runs as numbers. Formatting shares one buffer size per character type among all threads,
 * so a size learned by one call helps the next. The stream part keeps at most one spare stream
 * object per thread and character type: alloc_stream takes it out and free_stream puts it back or
 * deletes the object.
 */
#include "qblib2/Types/QBString.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Formatting buffers up to this size live on the stack; larger ones come
// from the heap so that long texts do not exhaust the call stack.
constexpr size_t kFormatStackBytes = 16384;
// No single formatted text grows beyond this many bytes; a formatter that
// keeps failing stops after this many attempts.
constexpr size_t kFormatMaxBytes = size_t(1) << 30;
constexpr int kFormatMaxAttempts = 40;

// Counts characters, not bytes. Relaxed access is enough because the number guards no other data;
// an update lost between threads costs at most further attempts.
template <class T> std::atomic<size_t> &FormatSize() {
  static std::atomic<size_t> s_size{1024};
  return s_size;
}

int FormatInto(char *buf, size_t n, const char *fmt, va_list ap) {
  return std::vsnprintf(buf, n, fmt, ap);
}
int FormatInto(wchar_t *buf, size_t n, const wchar_t *fmt, va_list ap) {
  return std::vswprintf(buf, n, fmt, ap);
}

template <class T> size_t LengthWithin(const T *p, size_t max) {
  size_t i = 0;
  while (i < max && p[i] != T(0))
    ++i;
  return i;
}

template <class T> inline bool IsDigit(T c) { return c >= T('0') && c <= T('9'); }
// Going through signed char gives the same order whether or not plain char is signed: byte 0xE9
// counts as -23 and sorts before ASCII.
inline int32_t SignedValue(char c) { return static_cast<signed char>(c); }
inline int32_t SignedValue(wchar_t c) { return static_cast<int32_t>(c); }

} // namespace

template <class T> const T *TQBString<T>::CheckNull(const T *s) {
  if (!s)
    throw std::logic_error("TQBString: construction from a null pointer");
  return s;
}

template <class T>
TQBString<T>::TQBString(const std::basic_ostringstream<T> &o) : base_t(o.str()) {}

template <class T> TQBString<T> &TQBString<T>::operator=(const std::basic_ostringstream<T> &o) {
  base_t::assign(o.str());
  return *this;
}

template <class T> TQBString<T> &TQBString<T>::operator+=(const std::basic_ostringstream<T> &o) {
  base_t::append(o.str());
  return *this;
}

// Cuts at the first c, while RightTo cuts at the last: for a.b.c and a dot they give a and c. Both
// return the whole string when c does not occur.
template <class T> TQBString<T> TQBString<T>::LeftTo(T c) const {
  size_t p = Find(c, 0);
  return Left(p == npos ? this->size() : p);
}

template <class T> TQBString<T> TQBString<T>::RightTo(T c) const {
  size_t p = FindReverse(c);
  if (p == npos)
    return *this;
  return Mid(p + 1);
}

// Filters the whole string instead of stopping at the first mismatch: a1b2 with the set 12 gives
// 12. SpanExcluding is the complement and gives ab.
template <class T> TQBString<T> TQBString<T>::SpanIncluding(TPLCSTR<T> set) const {
  TQBString r;
  for (T c : *this)
    if (set.Find(c, 0) != npos)
      r.push_back(c);
  return r;
}

template <class T> TQBString<T> TQBString<T>::SpanExcluding(TPLCSTR<T> set) const {
  TQBString r;
  for (T c : *this)
    if (set.Find(c, 0) == npos)
      r.push_back(c);
  return r;
}

// Returns how many characters were removed, as the other trim methods do. A string made up
// entirely of c becomes empty.
template <class T> size_t TQBString<T>::TrimRight(T c) {
  size_t n = this->size(), k = n;
  while (k > 0 && (*this)[k - 1] == c)
    --k;
  this->resize(k);
  return n - k;
}

template <class T> size_t TQBString<T>::TrimLeft(T c) {
  size_t n = this->size(), k = 0;
  while (k < n && (*this)[k] == c)
    ++k;
  base_t::erase(0, k);
  return k;
}

template <class T> size_t TQBString<T>::TrimRight(TPLCSTR<T> set) {
  size_t n = this->size(), k = n;
  while (k > 0 && set.Find((*this)[k - 1], 0) != npos)
    --k;
  this->resize(k);
  return n - k;
}

template <class T> size_t TQBString<T>::TrimLeft(TPLCSTR<T> set) {
  size_t n = this->size(), k = 0;
  while (k < n && set.Find((*this)[k], 0) != npos)
    ++k;
  base_t::erase(0, k);
  return k;
}

template <class T> TQBString<T> &TQBString<T>::MakeLower() {
  for (T &c : static_cast<base_t &>(*this))
    c = TPLCSTR<T>::ToLower(c);
  return *this;
}

template <class T> TQBString<T> &TQBString<T>::MakeUpper() {
  for (T &c : static_cast<base_t &>(*this))
    c = TPLCSTR<T>::ToUpper(c);
  return *this;
}

template <class T> TQBString<T> &TQBString<T>::MakeReverse() {
  std::reverse(base_t::begin(), base_t::end());
  return *this;
}

template <class T> size_t TQBString<T>::Remove(T c) {
  auto it = std::remove(base_t::begin(), base_t::end(), c);
  // Counted before the erase, which invalidates the iterator.
  size_t n = size_t(base_t::end() - it);
  base_t::erase(it, base_t::end());
  return n;
}

// Replaces up to max matches from left to right and returns their number. The search resumes
// behind the replacement, so replacing a by aa in "aa" gives "aaaa" and ends.
template <class T> size_t TQBString<T>::ReplaceStr(TPLCSTR<T> from, TPLCSTR<T> to, size_t max) {
  // An empty search text has to be refused, since it would match without moving the search
  // forward.
  if (max == 0 || from.empty())
    return 0;
  // The texts may point into this string, which is about to change.
  TQBString fromCopy, toCopy;
  const T *b = this->data();
  const T *e = b + this->size();
  if (from.c_str() >= b && from.c_str() < e) {
    fromCopy = from;
    from = fromCopy.lc_str();
  }
  // An invalid (null) replacement is allowed and simply deletes the matches.
  if (to.isValid() && to.c_str() >= b && to.c_str() < e) {
    toCopy = to;
    to = toCopy.lc_str();
  }
  size_t count = 0;
  // With equal lengths nothing shifts, so matches are overwritten in place without building a
  // second string.
  if (from.size() == to.size()) {
    size_t pos = 0;
    while (count < max) {
      size_t p = lc_str().Find(from, pos);
      if (p == npos)
        break;
      std::char_traits<T>::copy(&base_t::operator[](p), to.c_str(), to.size());
      pos = p + to.size();
      ++count;
    }
    return count;
  }
  TPLCSTR<T> self = lc_str();
  size_t p = self.Find(from, 0);
  if (p == npos)
    return 0;
  TQBString out;
  out.reserve(this->size());
  size_t prev = 0;
  while (p != npos && count < max) {
    out.base_t::append(self.c_str() + prev, p - prev);
    out.base_t::append(to.c_str_safe(), to.size());
    prev = p + from.size();
    ++count;
    p = self.Find(from, prev);
  }
  // Copies what follows the last replaced match, including further matches left alone because max
  // was reached.
  out.base_t::append(self.c_str() + prev, self.size() - prev);
  base_t::swap(out);
  return count;
}

template <class T> size_t TQBString<T>::GetFormatSize() {
  return FormatSize<T>().load(std::memory_order_relaxed);
}

template <class T> TQBString<T> &TQBString<T>::Format(const T *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
  return *this;
}

// Formats into a buffer of the shared size and retries with a larger one when the text does not
// fit. A narrow text of 3000 characters fails at 1024, raises the size to 3001 and fits on the
// second attempt; a wide one goes through 2048 to 4096. The string is assigned after formatting
// has finished, so the arguments may point into it.
template <class T> TQBString<T> &TQBString<T>::FormatV(const T *fmt, va_list args) {
  constexpr size_t stackCount = kFormatStackBytes / sizeof(T);
  constexpr size_t maxCount = kFormatMaxBytes / sizeof(T);
  std::atomic<size_t> &shared = FormatSize<T>();
  T stackBuf[stackCount];
  std::unique_ptr<T[]> heapBuf;
  for (int attempt = 1;; ++attempt) {
    size_t n = std::min(shared.load(std::memory_order_relaxed), maxCount);
    T *buf = stackBuf;
    // Once the shared size has outgrown the stack buffer, later calls take this branch too, even
    // for short texts.
    if (n > stackCount) {
      heapBuf.reset(new T[n]);
      buf = heapBuf.get();
    }
    // If the formatter fails without writing, the first zero makes the result empty. The last one
    // is part of the test below: a length of n - 1 means the buffer was filled.
    buf[0] = T(0);
    buf[n - 1] = T(0);
    va_list ap;
    // An attempt consumes its argument list, so each one needs a fresh copy of args.
    va_copy(ap, args);
    int r = FormatInto(buf, n, fmt, ap);
    va_end(ap);
    bool mayRetry = attempt < kFormatMaxAttempts && n < maxCount;
    if (r < 0) {
      // The wide formatter reports a text that does not fit as -1, like an
      // encoding error; only a full buffer can mean that more room helps.
      size_t len = LengthWithin(buf, n - 1);
      if (len == n - 1 && mayRetry) {
        // Another thread may have raised the size meanwhile; then the next attempt just uses that
        // value.
        size_t cur = shared.load(std::memory_order_relaxed);
        if (cur <= n)
          shared.store(std::min(n * 2, maxCount), std::memory_order_relaxed);
        continue;
      }
      // The formatter failed for good: keep what it produced.
      base_t::assign(buf, len);
      return *this;
    }
    // r excludes the terminator, so r equal to n is already too long and r + 1 elements are
    // needed.
    if (size_t(r) >= n && mayRetry) {
      size_t need = std::min(size_t(r) + 1, maxCount);
      if (shared.load(std::memory_order_relaxed) < need)
        shared.store(need, std::memory_order_relaxed);
      continue;
    }
    // The text ends at its first zero; one cut at the size bound ends there.
    base_t::assign(buf, LengthWithin(buf, std::min(size_t(r), n - 1)));
    return *this;
  }
}

// Digit runs compare by value, so a2 comes before a10. A result of 0 does not mean identical text:
// a02 and a2 compare equal. A string that ends first is less, and a digit sorts after a non-digit,
// so ab comes before a1.
template <class T> int TQBString<T>::CompareNum(TPLCSTR<T> other) const {
  const T *a = this->data();
  size_t na = this->size(), i = 0;
  const T *b = other.c_str();
  size_t nb = other.size(), j = 0;
  for (;;) {
    if (i == na || j == nb) {
      if (i == na && j == nb)
        return 0;
      return i == na ? -1 : 1;
    }
    T ca = a[i], cb = b[j];
    bool da = IsDigit(ca), db = IsDigit(cb);
    if (da != db)
      return da ? 1 : -1;
    if (!da) {
      if (ca != cb)
        return SignedValue(ca) < SignedValue(cb) ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    uint32_t va = 0, vb = 0;
    for (; i < na && IsDigit(a[i]); ++i)
      va = va * 10u + uint32_t(a[i] - T('0'));
    for (; j < nb && IsDigit(b[j]); ++j)
      vb = vb * 10u + uint32_t(b[j] - T('0'));
    if (va != vb)
      return va < vb ? -1 : 1;
  }
}

template class TQBString<char>;
template class TQBString<wchar_t>;

// ---------------------------------------------------------------------------
// Pooled string streams.

namespace {

// The thread's spare object, freed when the thread ends. The slot and the
// flag are trivially destructible, so streams used by code that runs after
// the guard is gone (other thread-local destructors) still work: their
// objects are then simply not cached.
template <class T> TQBStringOStreamBufStream<T> *&TlsObject() {
  static thread_local TQBStringOStreamBufStream<T> *s_obj = nullptr;
  return s_obj;
}
template <class T> bool &TlsEnded() {
  static thread_local bool s_ended = false;
  return s_ended;
}
// Setting the flag makes later free_stream calls on this thread delete their objects, as nobody
// would free a newly cached one.
template <class T> struct STlsGuard {
  ~STlsGuard() {
    delete TlsObject<T>();
    TlsObject<T>() = nullptr;
    TlsEnded<T>() = true;
  }
};
// The first call on a thread constructs the guard and thereby registers its destructor; further
// calls change nothing.
template <class T> void ArmTlsGuard() {
  static thread_local STlsGuard<T> s_guard;
  (void)s_guard;
}

} // namespace

template <class T>
typename TQBStringOStreamRef<T>::object_t *&TQBStringOStreamRef<T>::get_tls_streambuf() {
  return TlsObject<T>();
}

template <class T>
typename TQBStringOStreamRef<T>::object_t *TQBStringOStreamRef<T>::alloc_stream() {
  object_t *&slot = get_tls_streambuf();
  object_t *obj = slot;
  if (!obj)
    return new object_t();
  // The slot is emptied while the object is in use, so a second stream opened meanwhile on this
  // thread gets an object of its own.
  slot = nullptr;
  obj->Reinit();
  return obj;
}

template <class T> void TQBStringOStreamRef<T>::free_stream(object_t *obj) {
  if (!obj)
    return;
  object_t *&slot = get_tls_streambuf();
  if (!slot && !TlsEnded<T>()) {
    // The guard is armed before the slot is filled, so a cached object has something to free it at
    // thread end.
    ArmTlsGuard<T>();
    slot = obj;
    return;
  }
  delete obj;
}

template class TQBStringOStreamRef<char>;
template class TQBStringOStreamRef<wchar_t>;
