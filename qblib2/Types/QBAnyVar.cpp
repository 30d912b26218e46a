#include "qblib2/Types/QBAnyVar.h"

#include "qblib2/Misc/Charset.h"
#include "qblib2/Types/QBAnyVarHash.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define QBANYVAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBANYVAR_ASAN 1
#endif
#endif
#ifndef QBANYVAR_ASAN
#define QBANYVAR_ASAN 0
#endif
#if QBANYVAR_ASAN
#include <sanitizer/asan_interface.h>
#endif

const CQBAnyVar s_AnyVar_Undef;

namespace {

typedef TQBString<char> StrA;
typedef TQBString<wchar_t> StrW;
typedef CQBAnyVar::type_vector_t Vec;
typedef CQBAnyVar::type_hash_t Hash;

// The same offset as the class's; every payload type fits its alignment.
constexpr size_t kPayloadOffset = 8;
static_assert(alignof(StrA) <= kPayloadOffset && alignof(StrW) <= kPayloadOffset,
              "payload alignment");
static_assert(alignof(Vec) <= kPayloadOffset && alignof(Hash) <= kPayloadOffset,
              "payload alignment");
static_assert(alignof(double) <= kPayloadOffset && alignof(void *) <= kPayloadOffset,
              "payload alignment");

inline bool isIntType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eInt32 || t == CQBAnyVar::eInt64;
}
inline bool isStringType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eStringA || t == CQBAnyVar::eStringW;
}
inline bool isContainerType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eVector || t == CQBAnyVar::eHash;
}

// A null view reads as the empty text.
inline TPLCSTR<char> nonNull(TPLCSTR<char> v) { return v.c_str() ? v : TPLCSTR<char>("", 0); }
inline TPLCSTR<wchar_t> nonNull(TPLCSTR<wchar_t> v) {
  return v.c_str() ? v : TPLCSTR<wchar_t>(L"", 0);
}

inline int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <class T> int threeWay(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

template <class C> int compareText(TPLCSTR<C> a, TPLCSTR<C> b, bool bCase) {
  return sign(bCase ? a.Compare(b) : a.CompareNoCase(b));
}

template <class C> constexpr CQBAnyVar::EType textType() {
  return sizeof(C) == 1 ? CQBAnyVar::eStringA : CQBAnyVar::eStringW;
}

// 64-bit reading of a text: leading blanks, an optional sign, the digits
// up to the first non-digit (wrapping like the 32-bit reading).
template <class C> long parseInt64(TPLCSTR<C> s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == C(' '))
    ++i;
  bool neg = false;
  if (i < n && (s[i] == C('+') || s[i] == C('-'))) {
    neg = s[i] == C('-');
    ++i;
  }
  uint64_t v = 0;
  for (; i < n && s[i] >= C('0') && s[i] <= C('9'); ++i)
    v = v * 10 + uint64_t(s[i] - C('0'));
  if (neg)
    v = 0 - v;
  return static_cast<long>(v);
}

template <class C> bool textIsTrue(TPLCSTR<C> s) {
  size_t n = s.size();
  if (n == 0)
    return false;
  if (n == 1 && s[0] == C('0'))
    return false;
  static const char kFalse[] = "false";
  if (n == 5) {
    for (size_t i = 0; i < 5; ++i)
      if (s[i] != C(kFalse[i]))
        return true;
    return false;
  }
  return true;
}

template <class C> TQBString<C> ptrText(void *p) {
  TQBString<C> s;
  {
    TQBStringOStreamRef<C> ref(s);
    ref << static_cast<const void *>(p);
  }
  return s;
}

template <class C> TQBString<C> repeated(C c, int n) {
  return n > 0 ? TQBString<C>(c, size_t(n)) : TQBString<C>();
}
template <class C> TQBString<C> tabs(int n) { return repeated(C('\t'), n); }
template <class C> TQBString<C> lineEnds(int n) { return repeated(C('\n'), n); }

template <class C> void append(TQBString<C> &s, const char *text) {
  for (; *text; ++text)
    s.push_back(C(static_cast<unsigned char>(*text)));
}

CQBAnyVar makeInt32(int i) {
  CQBAnyVar v;
  v.setInt32(i);
  return v;
}

template <class C> CQBAnyVar makeString(TPLCSTR<C> s) {
  CQBAnyVar v;
  v.setString(s);
  return v;
}

// A hash key as stored: strings stay as they are, anything else becomes
// the narrow string of its text.
CQBAnyVar toKey(const CQBAnyVar &key) {
  if (isStringType(key.getType()))
    return key;
  return makeString(key.getStringA().lc_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Blocks

namespace {
template <class P> P &payloadOf(void *block) {
  return *std::launder(reinterpret_cast<P *>(static_cast<char *>(block) + kPayloadOffset));
}

// Block allocation. A parsed document or a dump builds and releases
// millions of small blocks at once; handed to malloc one by one they crowd
// its small-block lists, and the next large free then spends most of the
// time merging them. Blocks are therefore carved from large slabs and
// recycled through free lists of their size class:
// - each thread has its own free lists (no locks); a block goes onto the
//   list of the thread that frees it, whichever thread made it;
// - when a thread ends, its lists move to shared lists that any thread takes
//   over as a whole (an atomic exchange) when its own list is empty;
// - slabs stay for the life of the process, all linked from g_Slabs, so the
//   memory of the largest tree a process held is kept for its next trees.
constexpr size_t kClassBytes = 16;
constexpr size_t kClassCount = 8; // blocks of up to 128 bytes
constexpr size_t kSlabBytes = size_t(1) << 20;
constexpr size_t kSlabHeader = 16; // keeps the blocks 16-byte aligned

struct SFreeBlock {
  SFreeBlock *m_pNext;
};

struct SSlab {
  SSlab *m_pNext;
};

std::atomic<SSlab *> g_Slabs{nullptr};
std::atomic<SFreeBlock *> g_Orphans[kClassCount];

struct SBlockCache {
  SFreeBlock *m_pHead[kClassCount];
  char *m_pBump;
  size_t m_nLeft;
  bool m_bRegistered;
  bool m_bClosed;
};

// Constant-initialised and trivially destructible: no guard on each access.
thread_local SBlockCache t_BlockCache = {};

inline void poisonBlock(void *p, size_t n) {
  (void)p;
  (void)n;
#if QBANYVAR_ASAN
  __asan_poison_memory_region(p, n);
#endif
}

inline void unpoisonBlock(void *p, size_t n) {
  (void)p;
  (void)n;
#if QBANYVAR_ASAN
  __asan_unpoison_memory_region(p, n);
#endif
}

// Puts the chain first..last in front of a shared list.
void pushOrphans(std::atomic<SFreeBlock *> &list, SFreeBlock *first, SFreeBlock *last) noexcept {
  SFreeBlock *head = list.load(std::memory_order_relaxed);
  do {
    unpoisonBlock(last, sizeof(SFreeBlock));
    last->m_pNext = head;
    poisonBlock(last, sizeof(SFreeBlock));
  } while (!list.compare_exchange_weak(head, first, std::memory_order_release,
                                       std::memory_order_relaxed));
}

// Hands the lists of an ending thread to the shared lists; blocks freed
// later in the thread's exit go there directly.
struct CBlockCacheRelease {
  ~CBlockCacheRelease() {
    SBlockCache &c = t_BlockCache;
    c.m_bClosed = true;
    for (size_t k = 0; k < kClassCount; ++k) {
      SFreeBlock *first = c.m_pHead[k];
      if (!first)
        continue;
      SFreeBlock *last = first;
      for (;;) {
        unpoisonBlock(last, sizeof(SFreeBlock));
        SFreeBlock *next = last->m_pNext;
        poisonBlock(last, sizeof(SFreeBlock));
        if (!next)
          break;
        last = next;
      }
      c.m_pHead[k] = nullptr;
      pushOrphans(g_Orphans[k], first, last);
    }
  }
  void touch() {}
};
thread_local CBlockCacheRelease t_BlockCacheRelease;

inline size_t classOf(size_t bytes) { return (bytes + kClassBytes - 1) / kClassBytes - 1; }

void registerThread(SBlockCache &c) {
  if (c.m_bRegistered || c.m_bClosed)
    return;
  c.m_bRegistered = true;
  t_BlockCacheRelease.touch();
}

void *carveBlock(SBlockCache &c, size_t classBytes) {
  if (c.m_nLeft < classBytes) {
    char *raw = static_cast<char *>(::operator new(kSlabBytes));
    SSlab *slab = reinterpret_cast<SSlab *>(raw);
    slab->m_pNext = g_Slabs.load(std::memory_order_relaxed);
    while (!g_Slabs.compare_exchange_weak(slab->m_pNext, slab, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
    poisonBlock(raw + kSlabHeader, kSlabBytes - kSlabHeader);
    c.m_pBump = raw + kSlabHeader;
    c.m_nLeft = kSlabBytes - kSlabHeader;
  }
  void *p = c.m_pBump;
  c.m_pBump += classBytes;
  c.m_nLeft -= classBytes;
  return p;
}

void *allocBlock(size_t bytes) {
  const size_t k = classOf(bytes);
  const size_t classBytes = (k + 1) * kClassBytes;
  SBlockCache &c = t_BlockCache;
  registerThread(c);
  SFreeBlock *b = c.m_pHead[k];
  if (!b && g_Orphans[k].load(std::memory_order_relaxed))
    b = g_Orphans[k].exchange(nullptr, std::memory_order_acquire);
  void *p;
  if (b) {
    unpoisonBlock(b, sizeof(SFreeBlock));
    c.m_pHead[k] = b->m_pNext;
    p = b;
  } else {
    p = carveBlock(c, classBytes);
  }
  unpoisonBlock(p, classBytes);
  return p;
}

void freeBlock(void *p, size_t bytes) noexcept {
  const size_t k = classOf(bytes);
  const size_t classBytes = (k + 1) * kClassBytes;
  SBlockCache &c = t_BlockCache;
  SFreeBlock *b = static_cast<SFreeBlock *>(p);
  if (c.m_bClosed) {
    poisonBlock(p, classBytes);
    pushOrphans(g_Orphans[k], b, b);
    return;
  }
  registerThread(c);
  b->m_pNext = c.m_pHead[k];
  c.m_pHead[k] = b;
  poisonBlock(p, classBytes);
}

// Block size of a value of this type (header and payload).
constexpr size_t blockBytes(CQBAnyVar::EType t) {
  switch (t) {
  case CQBAnyVar::eInt32:
    return kPayloadOffset + sizeof(int32_t);
  case CQBAnyVar::eBool:
    return kPayloadOffset + sizeof(uint8_t);
  case CQBAnyVar::eInt64:
    return kPayloadOffset + sizeof(int64_t);
  case CQBAnyVar::eFloat:
    return kPayloadOffset + sizeof(double);
  case CQBAnyVar::ePtr:
    return kPayloadOffset + sizeof(void *);
  case CQBAnyVar::eStringA:
    return kPayloadOffset + sizeof(StrA);
  case CQBAnyVar::eStringW:
    return kPayloadOffset + sizeof(StrW);
  case CQBAnyVar::eVector:
    return kPayloadOffset + sizeof(Vec);
  case CQBAnyVar::eHash:
    return kPayloadOffset + sizeof(Hash);
  default:
    return kPayloadOffset;
  }
}
static_assert(blockBytes(CQBAnyVar::eHash) <= kClassBytes * kClassCount,
              "hash block fits a size class");
static_assert(blockBytes(CQBAnyVar::eStringW) <= kClassBytes * kClassCount,
              "string block fits a size class");
static_assert(blockBytes(CQBAnyVar::eVector) <= kClassBytes * kClassCount,
              "vector block fits a size class");
} // namespace

void CQBAnyVar::AllocData(EType type, size_t payloadSize) {
  static_assert(CQBAnyVar::kPayloadOffset == 8, "payload offset");
  // Blocks are recycled by type, so the payload is that of the type.
  if (kPayloadOffset + payloadSize > blockBytes(type))
    throw std::invalid_argument("CQBAnyVar::AllocData: payload larger than its type's");
  RemoveRef();
  void *raw = allocBlock(blockBytes(type));
  SData *p = new (raw) SData;
  p->m_nRefCount = 1;
  p->m_eType = type;
  m_pData = p;
}

void CQBAnyVar::DestructData() {
  SData *p = m_pData;
  if (!p)
    return;
  switch (p->m_eType) {
  case eStringA:
    payloadOf<StrA>(p).~StrA();
    break;
  case eStringW:
    payloadOf<StrW>(p).~StrW();
    break;
  case eVector: {
    // Elements are released in index order before the storage goes.
    Vec &v = payloadOf<Vec>(p);
    for (CQBAnyVar &e : v)
      e.RemoveRef();
    v.~Vec();
    break;
  }
  case eHash:
    payloadOf<Hash>(p).~Hash();
    break;
  default:
    break;
  }
}

void CQBAnyVar::FreeBlock(SData *p) noexcept {
  CQBAnyVar holder;
  holder.m_pData = p;
  holder.DestructData();
  holder.m_pData = nullptr;
  freeBlock(static_cast<void *>(p), blockBytes(p->m_eType));
}

// Builds a block of count 1 holding a payload constructed from args; the
// caller installs it. Nothing is leaked when the construction throws.
template <class P, class... A> CQBAnyVar::SData *CQBAnyVar::NewBlock(EType type, A &&...args) {
  const size_t bytes = blockBytes(type);
  assert(kPayloadOffset + sizeof(P) <= bytes);
  void *raw = allocBlock(bytes);
  try {
    new (static_cast<char *>(raw) + kPayloadOffset) P(std::forward<A>(args)...);
  } catch (...) {
    freeBlock(raw, bytes);
    throw;
  }
  SData *p = new (raw) SData;
  p->m_nRefCount = 1;
  p->m_eType = type;
  return p;
}

// The fresh block is built before the old one goes: args may live in it.
template <class P, class... A> void CQBAnyVar::Install(EType type, A &&...args) {
  SData *fresh = NewBlock<P>(type, std::forward<A>(args)...);
  RemoveRef();
  m_pData = fresh;
}

template <class P> P &CQBAnyVar::WriteContainer(EType type) {
  if (getType() != type)
    Install<P>(type);
  else if (m_pData->m_nRefCount > 1)
    Install<P>(type, payload<P>()); // a vector's elements share their blocks
  return payload<P>();
}

CQBAnyVar::type_vector_t &CQBAnyVar::writeVector() { return WriteContainer<Vec>(eVector); }

CQBAnyVar::type_hash_t &CQBAnyVar::writeHash() { return WriteContainer<Hash>(eHash); }

const CQBAnyVar::type_vector_t *CQBAnyVar::readVector() const {
  return getType() == eVector ? &payload<Vec>() : nullptr;
}

const CQBAnyVar::type_hash_t *CQBAnyVar::readHash() const {
  return getType() == eHash ? &payload<Hash>() : nullptr;
}

// ---------------------------------------------------------------------------
// Scalars

template <class P> void CQBAnyVar::SetScalar(EType type, P v) {
  if (OwnsBlock(type)) {
    payload<P>() = v;
    return;
  }
  Install<P>(type, v);
}

template <class C> void CQBAnyVar::SetText(TPLCSTR<C> v) {
  TPLCSTR<C> text = nonNull(v);
  if (OwnsBlock(textType<C>())) {
    payload<TQBString<C>>().assign(text.c_str(), text.size());
    return;
  }
  Install<TQBString<C>>(textType<C>(), text.c_str(), text.size());
}

void CQBAnyVar::setInt32(int v) {
  // A 64-bit integer keeps its width.
  if (OwnsBlock(eInt64)) {
    payload<int64_t>() = v;
    return;
  }
  SetScalar<int32_t>(eInt32, v);
}

void CQBAnyVar::setInt64(long v) { SetScalar<int64_t>(eInt64, v); }

void CQBAnyVar::setFloat(double v) { SetScalar<double>(eFloat, v); }

void CQBAnyVar::setBool(bool v) { SetScalar<uint8_t>(eBool, v ? 1 : 0); }

void CQBAnyVar::setPtr(void *v) { SetScalar<void *>(ePtr, v); }

void CQBAnyVar::setString(TPLCSTR<char> v) { SetText(v); }

void CQBAnyVar::setString(TPLCSTR<wchar_t> v) { SetText(v); }

void CQBAnyVar::setHash() {
  if (OwnsBlock(eHash)) {
    payload<Hash>().clear();
    return;
  }
  Install<Hash>(eHash);
}

template <class F> auto CQBAnyVar::VisitText(F f) const {
  return getType() == eStringA ? f(payload<StrA>().lc_str()) : f(payload<StrW>().lc_str());
}

int CQBAnyVar::getInt32() const {
  switch (getType()) {
  case eStringA:
  case eStringW:
    return VisitText([](auto text) { return text.ToInt(); });
  case eInt32:
    return payload<int32_t>();
  case eFloat: {
    double d = payload<double>();
    if (!(d > -2147483649.0 && d < 2147483648.0))
      return INT32_MIN;
    return static_cast<int>(d);
  }
  case ePtr:
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload<void *>())));
  case eBool:
    return payload<uint8_t>() ? 1 : 0;
  case eInt64:
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(payload<int64_t>())));
  default:
    return 0;
  }
}

long CQBAnyVar::getInt64() const {
  switch (getType()) {
  case eStringA:
  case eStringW:
    return VisitText([](auto text) { return parseInt64(text); });
  case eInt32:
    return payload<int32_t>();
  case eFloat: {
    double d = payload<double>();
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      return LONG_MIN;
    return static_cast<long>(d);
  }
  case ePtr:
    return static_cast<long>(reinterpret_cast<uintptr_t>(payload<void *>()));
  case eBool:
    return payload<uint8_t>() ? 1 : 0;
  case eInt64:
    return payload<int64_t>();
  default:
    return 0;
  }
}

double CQBAnyVar::getFloat() const {
  switch (getType()) {
  case eStringA:
  case eStringW:
    return VisitText([](auto text) { return text.ToFloat(); });
  case eInt32:
    return payload<int32_t>();
  case eFloat:
    return payload<double>();
  case eBool:
    return payload<uint8_t>() ? 1.0 : 0.0;
  case eInt64:
    return static_cast<double>(payload<int64_t>());
  default:
    return 0.0;
  }
}

bool CQBAnyVar::getBool() const {
  switch (getType()) {
  case eStringA:
  case eStringW:
    return VisitText([](auto text) { return textIsTrue(text); });
  case eInt32:
    return payload<int32_t>() != 0;
  case eFloat:
    return payload<double>() != 0.0; // NaN is true
  case ePtr:
    return payload<void *>() != nullptr;
  case eBool:
    return payload<uint8_t>() != 0;
  case eInt64:
    return payload<int64_t>() != 0;
  case eVector:
    return !payload<Vec>().empty();
  case eHash:
    return payload<Hash>().size() != 0;
  default:
    return false;
  }
}

void *CQBAnyVar::getPtr() const { return getType() == ePtr ? payload<void *>() : nullptr; }

size_t CQBAnyVar::getCount() const {
  switch (getType()) {
  case eVector:
    return payload<Vec>().size();
  case eHash:
    return payload<Hash>().size();
  default:
    return 0;
  }
}

uint64_t CQBAnyVar::getHash() const {
  switch (getType()) {
  case eStringA:
  case eStringW:
    return VisitText([](auto text) { return text.GetHash(); });
  case eInt32:
    return static_cast<uint64_t>(static_cast<int64_t>(payload<int32_t>()));
  case eFloat: {
    uint64_t bits;
    double d = payload<double>();
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<uint32_t>(bits);
  }
  case ePtr:
    return reinterpret_cast<uintptr_t>(payload<void *>());
  case eBool:
    return payload<uint8_t>() ? 1 : 0;
  case eInt64:
    return static_cast<uint64_t>(payload<int64_t>());
  case eVector:
  case eHash:
    return getCount();
  default:
    return 0;
  }
}

TQBString<char> CQBAnyVar::getStringA() const {
  StrA s;
  switch (getType()) {
  case eUndef:
    return StrA("undef");
  case eStringA:
    return payload<StrA>();
  case eStringW:
    return payload<StrW>().ToAscii();
  case eInt32:
    s.Format("%d", payload<int32_t>());
    return s;
  case eFloat:
    s.Format("%f", payload<double>());
    return s;
  case ePtr:
    return ptrText<char>(payload<void *>());
  case eBool:
    return StrA(payload<uint8_t>() ? "true" : "false");
  case eInt64:
    s.Format("%ld", static_cast<long>(payload<int64_t>()));
    return s;
  case eVector:
    return StrA("{vector}");
  case eHash:
    return StrA("{hash}");
  default:
    return StrA("{invalid}");
  }
}

TQBString<wchar_t> CQBAnyVar::getStringW() const {
  switch (getType()) {
  case eStringA:
    return payload<StrA>().ToUnicode();
  case eStringW:
    return payload<StrW>();
  case ePtr:
    return ptrText<wchar_t>(payload<void *>());
  default:
    // Every other text is plain ASCII.
    return getStringA().ToUnicode();
  }
}

TQBString<char> CQBAnyVar::formatTypeA(EType t) {
  static const char *const kScalarNames[] = {"Undef", "StringA", "StringW", "Int32",
                                             "Float", "Ptr",     "Bool",    "Int64"};
  if (t >= eUndef && t <= eInt64)
    return StrA(kScalarNames[t]);
  if (t == eVector)
    return StrA("Vector");
  if (t == eHash)
    return StrA("Hash");
  return StrA("Invalid");
}

TQBString<wchar_t> CQBAnyVar::formatTypeW(EType t) { return formatTypeA(t).ToUnicode(); }

std::ostream &operator<<(std::ostream &os, const CQBAnyVar &v) {
  StrA s = v.getStringA();
  return os.write(s.data(), std::streamsize(s.size()));
}

std::wostream &operator<<(std::wostream &os, const CQBAnyVar &v) {
  StrW s = v.getStringW();
  return os.write(s.data(), std::streamsize(s.size()));
}

// ---------------------------------------------------------------------------
// Vectors

void CQBAnyVar::setArrayCount(size_t n) {
  if (getType() != eVector) {
    Install<Vec>(eVector, n);
    return;
  }
  writeVector().resize(n);
}

void CQBAnyVar::setEmtpyVector(size_t n) {
  if (OwnsBlock(eVector)) {
    Vec &v = payload<Vec>();
    v.clear();
    v.resize(n);
    return;
  }
  Install<Vec>(eVector, n);
}

void CQBAnyVar::reserve(size_t n) {
  if (getType() == eVector)
    setArrayCount(n);
}

CQBAnyVar &CQBAnyVar::newArrayElement() {
  Vec &v = writeVector();
  v.emplace_back();
  return v.back();
}

void CQBAnyVar::addToArray(CQBAnyVar v) { writeVector().push_back(std::move(v)); }

void CQBAnyVar::appendArray(CQBAnyVar other) {
  Vec &v = writeVector();
  const Vec *src = other.readVector();
  if (src)
    v.insert(v.end(), src->begin(), src->end());
}

CQBAnyVar CQBAnyVar::makeVector(const CQBAnyVar &a) {
  CQBAnyVar r;
  r.addToArray(a);
  return r;
}

const CQBAnyVar &CQBAnyVar::operator[](size_t i) const {
  const Vec *v = readVector();
  if (!v || i >= v->size())
    return s_AnyVar_Undef;
  return (*v)[i];
}

CQBAnyVar &CQBAnyVar::operator[](size_t i) {
  Vec &v = writeVector();
  if (i >= v.max_size())
    throw std::length_error("CQBAnyVar: vector index too large");
  if (i >= v.size())
    v.resize(i + 1);
  return v[i];
}

bool CQBAnyVar::exists(size_t i, bool bDefined) const {
  const Vec *v = readVector();
  if (!v || i >= v->size())
    return false;
  return !bDefined || (*v)[i].m_pData != nullptr;
}

// ---------------------------------------------------------------------------
// Hashes

CQBAnyVar &CQBAnyVar::operator()(const CQBAnyVar &key) {
  CQBAnyVar k = toKey(key); // also keeps a key that lives inside this value
  return writeHash().findOrAppend(k).m_value;
}

const CQBAnyVar &CQBAnyVar::operator()(const CQBAnyVar &key) const {
  const Hash *h = readHash();
  if (!h)
    return s_AnyVar_Undef;
  const Hash::SElement *e = isStringType(key.getType()) ? h->find(key) : h->find(toKey(key));
  return e ? e->m_value : s_AnyVar_Undef;
}

template <class C> CQBAnyVar &CQBAnyVar::TextMember(TPLCSTR<C> key) {
  Hash &h = writeHash();
  if (Hash::SElement *e = h.findText(nonNull(key)))
    return e->m_value;
  return h.findOrAppend(makeString(key)).m_value;
}

CQBAnyVar &CQBAnyVar::operator()(TPLCSTR<char> key) { return TextMember(key); }

CQBAnyVar &CQBAnyVar::operator()(TPLCSTR<wchar_t> key) { return TextMember(key); }

const CQBAnyVar &CQBAnyVar::operator()(TPLCSTR<char> key) const {
  const Hash *h = readHash();
  if (!h)
    return s_AnyVar_Undef;
  const Hash::SElement *e = h->findText(nonNull(key));
  return e ? e->m_value : s_AnyVar_Undef;
}

bool CQBAnyVar::exists(TPLCSTR<char> key, bool bDefined) const {
  // Looked up by its text: no key value is built for the probe.
  const Hash *h = readHash();
  const Hash::SElement *e = h ? h->findText(nonNull(key)) : nullptr;
  return e && (!bDefined || e->m_value.m_pData != nullptr);
}

int CQBAnyVar::remove(const CQBAnyVar &key) {
  EType kt = key.getType();
  EType t = getType();
  if (isStringType(kt) && t == eHash) {
    CQBAnyVar k = key;
    return writeHash().erase(k);
  }
  if (isIntType(kt) && t == eVector) {
    int i = key.getInt32();
    Vec &v = writeVector();
    if (i < 0 || size_t(i) >= v.size())
      return 0;
    v.erase(v.begin() + i);
    return 1;
  }
  if (kt == eVector) {
    CQBAnyVar keys = key; // the key list may live inside this value
    int sum = 0;
    for (const CQBAnyVar &k : *keys.readVector())
      sum += remove(k);
    return sum;
  }
  return 0;
}

int CQBAnyVar::remove(TPLCSTR<char> key) { return remove(makeString(key)); }

int CQBAnyVar::remove(TPLCSTR<wchar_t> key) { return remove(makeString(key)); }

void CQBAnyVar::mergeHash(const CQBAnyVar &other, bool bOverwrite) {
  CQBAnyVar src = other;
  if (getType() != eHash)
    setHash();
  const Hash *h = src.readHash();
  if (!h)
    return;
  for (const Hash::SElement *e = h->first(); e; e = h->next(*e)) {
    if (!bOverwrite && (*static_cast<const CQBAnyVar *>(this))(e->m_key).m_pData)
      continue;
    (*this)(e->m_key) = e->m_value;
  }
}

void CQBAnyVar::merge(const CQBAnyVar &other) {
  if (m_pData == other.m_pData)
    return;
  CQBAnyVar src = other;
  EType t = getType();
  if (t == src.getType() && isContainerType(t)) {
    CQBAnyVar value;
    for (CQBAnyVar key = src.getFirstKey(&value); key.m_pData; key = src.getNextKey(key, &value))
      get(key).merge(value);
    return;
  }
  *this = src;
}

// ---------------------------------------------------------------------------
// Enumeration

CQBAnyVar CQBAnyVar::getFirstKey(CQBAnyVar *pValue) const {
  if (const Hash *h = readHash()) {
    const Hash::SElement *e = h->first();
    if (!e)
      return CQBAnyVar();
    if (pValue)
      *pValue = e->m_value;
    return e->m_key;
  }
  if (const Vec *v = readVector()) {
    if (v->empty())
      return CQBAnyVar();
    if (pValue)
      *pValue = (*v)[0];
    return makeInt32(0);
  }
  return CQBAnyVar();
}

CQBAnyVar CQBAnyVar::getNextKey(const CQBAnyVar &key, CQBAnyVar *pValue) const {
  if (const Hash *h = readHash()) {
    if (!isStringType(key.getType()))
      return CQBAnyVar();
    const Hash::SElement *e = h->find(key);
    if (!e)
      return CQBAnyVar();
    e = h->next(*e);
    if (!e)
      return CQBAnyVar();
    if (pValue)
      *pValue = e->m_value;
    return e->m_key;
  }
  if (const Vec *v = readVector()) {
    int i = key.getInt32();
    if (i < 0 || size_t(i) + 1 >= v->size())
      return CQBAnyVar();
    if (pValue)
      *pValue = (*v)[size_t(i) + 1];
    return makeInt32(i + 1);
  }
  return CQBAnyVar();
}

CQBAnyVar CQBAnyVar::getKeys(bool bAll) const {
  CQBAnyVar r;
  if (const Hash *h = readHash()) {
    Vec &out = r.writeVector();
    out.reserve(h->size());
    for (const Hash::SElement *e = h->first(); e; e = h->next(*e))
      if (bAll || e->m_value.m_pData)
        out.push_back(e->m_key);
    return r;
  }
  if (const Vec *v = readVector()) {
    Vec &out = r.writeVector();
    out.reserve(v->size());
    for (size_t i = 0; i < v->size(); ++i)
      if (bAll || (*v)[i].m_pData)
        out.push_back(makeInt32(int(i)));
    return r;
  }
  return r;
}

CQBAnyVar CQBAnyVar::getValues() const {
  if (const Hash *h = readHash()) {
    CQBAnyVar r;
    Vec &out = r.writeVector();
    out.reserve(h->size());
    for (const Hash::SElement *e = h->first(); e; e = h->next(*e))
      out.push_back(e->m_value);
    return r;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Key paths

const CQBAnyVar &CQBAnyVar::get(const CQBAnyVar &path) const {
  switch (path.getType()) {
  case eUndef:
    return *this;
  case eInt32:
  case eInt64: {
    int i = path.getInt32();
    if (i < 0)
      return s_AnyVar_Undef;
    return (*this)[size_t(i)];
  }
  case eStringA:
  case eStringW:
    return (*this)(path);
  case eVector: {
    const CQBAnyVar *cur = this;
    for (const CQBAnyVar &step : path.payload<Vec>())
      cur = &cur->get(step);
    return *cur;
  }
  default:
    return *this;
  }
}

CQBAnyVar &CQBAnyVar::get(const CQBAnyVar &path) {
  switch (path.getType()) {
  case eUndef:
    return *this;
  case eInt32:
  case eInt64:
    // A negative index asks for more elements than can exist.
    return (*this)[size_t(static_cast<ptrdiff_t>(path.getInt32()))];
  case eStringA:
  case eStringW:
    return (*this)(path);
  case eVector: {
    CQBAnyVar steps = path; // the path may live inside this value
    CQBAnyVar *cur = this;
    for (const CQBAnyVar &step : steps.payload<Vec>())
      cur = &cur->get(step);
    return *cur;
  }
  default:
    return *this;
  }
}

bool CQBAnyVar::exists(const CQBAnyVar &path, bool bDefined) const {
  switch (path.getType()) {
  case eUndef:
    return !bDefined || m_pData != nullptr;
  case eInt32:
  case eInt64: {
    int i = path.getInt32();
    if (i < 0)
      return false;
    return exists(size_t(i), bDefined);
  }
  case eStringA:
  case eStringW: {
    const Hash *h = readHash();
    if (!h)
      return false;
    const Hash::SElement *e = h->find(path);
    if (!e)
      return false;
    return !bDefined || e->m_value.m_pData != nullptr;
  }
  case eVector: {
    const Vec &steps = path.payload<Vec>();
    if (steps.empty())
      return !bDefined || m_pData != nullptr;
    const CQBAnyVar *cur = this;
    for (const CQBAnyVar &step : steps) {
      if (!cur->exists(step, true))
        return false;
      cur = &cur->get(step);
    }
    return true;
  }
  default:
    return false;
  }
}

CQBAnyVar CQBAnyVar::getFirstKeyPath(CQBAnyVar *pValue) const {
  CQBAnyVar key = getFirstKey(pValue);
  if (!key.m_pData)
    return CQBAnyVar();
  return makeVector(key);
}

CQBAnyVar CQBAnyVar::getNextKeyPath(CQBAnyVar path, CQBAnyVar *pValue) const {
  std::vector<CQBAnyVar> steps;
  switch (path.getType()) {
  case eUndef:
    break;
  case eVector:
    steps = path.payload<Vec>();
    break;
  case eHash:
    if (path.getCount() != 0)
      return CQBAnyVar();
    break;
  default:
    steps.push_back(path);
    break;
  }

  // Walk the path, remembering the container of every step.
  std::vector<const CQBAnyVar *> containers;
  containers.reserve(steps.size());
  const CQBAnyVar *cur = this;
  for (const CQBAnyVar &step : steps) {
    EType st = step.getType();
    if (!isIntType(st) && !isStringType(st))
      return CQBAnyVar();
    containers.push_back(cur);
    cur = &cur->get(step);
  }

  // The path of the first depth steps followed by key.
  auto result = [&](size_t depth, const CQBAnyVar &key, const CQBAnyVar &value) {
    CQBAnyVar r;
    Vec &out = r.writeVector();
    out.assign(steps.begin(), steps.begin() + ptrdiff_t(depth));
    out.push_back(key);
    if (pValue)
      *pValue = value;
    return r;
  };

  // Descend into the current node first.
  if (isContainerType(cur->getType())) {
    CQBAnyVar value;
    CQBAnyVar key = cur->getFirstKey(&value);
    if (key.m_pData)
      return result(steps.size(), key, value);
  }

  // Otherwise the next sibling of the deepest step that has one.
  for (size_t i = steps.size(); i-- > 0;) {
    CQBAnyVar value;
    CQBAnyVar next = containers[i]->getNextKey(steps[i], &value);
    if (next.m_pData)
      return result(i, next, value);
  }
  return CQBAnyVar();
}

bool CQBAnyVar::findKeyPath2(int depth, CQBAnyVar &path, const CQBAnyVar &target) const {
  if (m_pData == target.m_pData) {
    path.setEmtpyVector(0);
    return true;
  }
  if (!isContainerType(getType()))
    return false;
  CQBAnyVar value;
  for (CQBAnyVar key = getFirstKey(&value); key.m_pData; key = getNextKey(key, &value)) {
    // The member is looked up again so that its own block is compared.
    if (get(key).findKeyPath2(depth + 1, path, target)) {
      path[size_t(depth)] = key;
      return true;
    }
  }
  return false;
}

CQBAnyVar CQBAnyVar::findKeyPath(const CQBAnyVar &target) const {
  CQBAnyVar path;
  if (!findKeyPath2(0, path, target))
    return CQBAnyVar();
  return path;
}

void CQBAnyVar::removeUndef(bool bRecursive) {
  EType t = getType();
  if (t == eHash) {
    Hash &h = writeHash();
    for (Hash::SElement *e = h.first(); e;) {
      Hash::SElement *next = h.next(*e);
      if (bRecursive)
        e->m_value.removeUndef(true);
      if (!e->m_value.m_pData) {
        CQBAnyVar key = e->m_key;
        h.erase(key);
      }
      e = next;
    }
    if (h.size() == 0)
      RemoveRef();
    return;
  }
  if (t == eVector) {
    Vec &v = writeVector();
    if (bRecursive)
      for (CQBAnyVar &e : v)
        e.removeUndef(true);
    while (!v.empty() && !v.back().m_pData)
      v.pop_back();
    if (v.empty())
      RemoveRef();
  }
}

// ---------------------------------------------------------------------------
// Comparison and sorting

int CQBAnyVar::compare2(const CQBAnyVar &other, int depth, CQBAnyVar *path, bool bCase) const {
  EType ta = getType();
  EType tb = other.getType();
  if (ta == eUndef || tb == eUndef) {
    if (ta == tb) {
      if (path)
        path->setEmtpyVector(0);
      return 0;
    }
    return ta == eUndef ? -1 : 1;
  }

  if (ta != tb) {
    if (isStringType(ta) && isStringType(tb)) {
      bool narrowFirst = ta == eStringA;
      const StrA &a = narrowFirst ? payload<StrA>() : other.payload<StrA>();
      const StrW &w = narrowFirst ? other.payload<StrW>() : payload<StrW>();
      TPLCSTR<char> va = a.lc_str();
      TPLCSTR<wchar_t> vw = w.lc_str();
      int c = sign(bCase ? CompareAsciiUnicode(va, vw) : CompareAsciiUnicodeNoCase(va, vw));
      return narrowFirst ? c : -c;
    }
    if (isIntType(ta) && isIntType(tb))
      return threeWay(getInt64(), other.getInt64());
    return ta < tb ? -1 : 1;
  }

  if (path)
    path->setEmtpyVector(0);

  switch (ta) {
  case eStringA:
    return compareText(payload<StrA>().lc_str(), other.payload<StrA>().lc_str(), bCase);
  case eStringW:
    return compareText(payload<StrW>().lc_str(), other.payload<StrW>().lc_str(), bCase);
  case eInt32:
  case eInt64:
  case eBool:
    return threeWay(getInt64(), other.getInt64());
  case eFloat: {
    double a = payload<double>(), b = other.payload<double>();
    if (a < b)
      return -1;
    if (a > b)
      return 1;
    return 0; // equal, or a NaN on either side
  }
  case ePtr:
    return threeWay(reinterpret_cast<uintptr_t>(payload<void *>()),
                    reinterpret_cast<uintptr_t>(other.payload<void *>()));
  case eVector: {
    const Vec &a = payload<Vec>();
    const Vec &b = other.payload<Vec>();
    if (a.size() != b.size())
      return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
      int c = a[i].compare2(b[i], depth + 1, path, bCase);
      if (c != 0) {
        if (path)
          (*path)[size_t(depth)] = makeInt32(int(i));
        return c;
      }
    }
    return 0;
  }
  case eHash: {
    CQBAnyVar ka = getKeys(true);
    CQBAnyVar kb = other.getKeys(true);
    ka.sort(CQBAnyVar());
    kb.sort(CQBAnyVar());
    int c = ka.compare2(kb, 0, nullptr, true);
    if (c != 0)
      return c;
    for (const CQBAnyVar &k : ka.payload<Vec>()) {
      c = (*this)(k).compare2(other(k), depth + 1, path, bCase);
      if (c != 0) {
        if (path)
          (*path)[size_t(depth)] = k;
        return c;
      }
    }
    return 0;
  }
  default:
    return 0;
  }
}

bool QBAnyVarLower(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path) {
  return a.get(path).compare2(b.get(path), 0, nullptr, true) < 0;
}

bool QBAnyVarLowerNoCase2(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path) {
  return a.get(path).compare2(b.get(path), 0, nullptr, false) < 0;
}

bool QBAnyVarLowerNoCase(const CQBAnyVar &a, const CQBAnyVar &b) {
  return a.compare2(b, 0, nullptr, false) < 0;
}

namespace {
CQBAnyVar::type_hash_t::value_predicate_t sortPredicate(const CQBAnyVar &path, bool bCase) {
  using namespace boost::placeholders;
  if (!path.getType())
    return bCase ? CQBAnyVar::type_hash_t::value_predicate_t(std::less<CQBAnyVar>())
                 : CQBAnyVar::type_hash_t::value_predicate_t(&QBAnyVarLowerNoCase);
  return boost::bind(bCase ? &QBAnyVarLower : &QBAnyVarLowerNoCase2, _1, _2, path);
}
} // namespace

void CQBAnyVar::SortBy(const CQBAnyVar &path, bool bCase) {
  using namespace boost::placeholders;
  EType t = getType();
  if (t == eVector) {
    Vec &v = writeVector();
    if (!path.getType())
      std::stable_sort(v.begin(), v.end(), [bCase](const CQBAnyVar &a, const CQBAnyVar &b) {
        return a.compare2(b, 0, nullptr, bCase) < 0;
      });
    else
      std::stable_sort(
          v.begin(), v.end(),
          boost::bind(bCase ? &QBAnyVarLower : &QBAnyVarLowerNoCase2, _1, _2, boost::cref(path)));
  } else if (t == eHash) {
    writeHash().sort(
        boost::bind(&type_hash_t::QBAnyVarElementValue, _1, _2, sortPredicate(path, bCase)));
  }
}

void CQBAnyVar::sort(CQBAnyVar path) { SortBy(path, true); }

void CQBAnyVar::sortNoCase(CQBAnyVar path) { SortBy(path, false); }

// ---------------------------------------------------------------------------
// Text forms

template <> TQBString<char> CQBAnyVarExt<char>::getString() const { return getStringA(); }
template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::getString() const { return getStringW(); }

namespace {
StrW quoteWide(const StrW &text, bool bDoubleQuote) {
  bool plain = !bDoubleQuote;
  if (plain)
    for (wchar_t c : text)
      if (static_cast<uint32_t>(c) < 0x20 || c == L'\'') {
        plain = false;
        break;
      }
  StrW r;
  if (plain) {
    r.reserve(text.size() + 2);
    r += L'\'';
    r.append(text);
    r += L'\'';
    return r;
  }
  static const struct {
    wchar_t m_c;
    const wchar_t *m_pEscape;
  } kEscapes[] = {
      {L'"', L"\\\""}, {L'\\', L"\\\\"}, {L'\n', L"\\n"}, {L'\r', L"\\r"}, {L'\t', L"\\t"}};
  r.reserve(text.size() + 2);
  r += L'"';
  for (wchar_t c : text) {
    const wchar_t *escape = nullptr;
    for (const auto &e : kEscapes)
      if (e.m_c == c)
        escape = e.m_pEscape;
    if (escape) {
      r.append(escape);
    } else if (static_cast<uint32_t>(c) < 0x20) {
      static const wchar_t kHex[] = L"0123456789ABCDEF";
      r.append(L"\\x");
      r += kHex[(c >> 4) & 0xF];
      r += kHex[c & 0xF];
    } else {
      r += c;
    }
  }
  r += L'"';
  return r;
}
} // namespace

template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::FormatString(bool bDoubleQuote) const {
  return quoteWide(getStringW(), bDoubleQuote);
}

template <> TQBString<char> CQBAnyVarExt<char>::FormatString(bool bDoubleQuote) const {
  StrW w = quoteWide(getStringW(), bDoubleQuote);
  TPLCSTR<wchar_t> vw = w.lc_str();
  if (IsAscii(vw))
    return UnicodeToAscii(vw, '?');
  StrA r("UTF8(");
  r.append(UnicodeToUTF8(vw));
  r += ')';
  return r;
}

template <class C> TQBString<C> CQBAnyVarExt<C>::formatKeyPath() const {
  TQBString<C> r;
  switch (getType()) {
  case eInt32:
  case eInt64:
    append(r, "[");
    append(r, StrA().Format("%d", getInt32()).c_str());
    append(r, "]");
    break;
  case eStringA:
  case eStringW:
    append(r, "[");
    r.append(FormatString(false));
    append(r, "]");
    break;
  case eVector:
    for (const CQBAnyVar &e : payload<Vec>())
      r.append(CQBAnyVarExt<C>(e).formatKeyPath());
    break;
  default:
    break;
  }
  return r;
}

namespace {
// An option is set when its key holds a defined value.
bool isSet(const CQBAnyVar &options, const char *key) {
  return options.exists(TPLCSTR<char>(key), true);
}

const CQBAnyVar &opt(const CQBAnyVar &options, const char *key) {
  return options(TPLCSTR<char>(key));
}

// A yes/no option: set and true (an unset one reads as undefined, false).
bool flag(const CQBAnyVar &options, const char *key) { return opt(options, key).getBool(); }

// A DisplayType option within 0..last, or -1 for none.
int displayType(const CQBAnyVar &options, int last) {
  const CQBAnyVar &value = opt(options, "DisplayType");
  if (!value.getType())
    return -1;
  int d = value.getInt32();
  return d >= 0 && d <= last ? d : -1;
}

template <class C> void openBraces(TQBString<C> &r, bool braces) {
  if (!braces)
    return;
  append(r, "{");
  r += C('\n');
}

template <class C> void closeBraces(TQBString<C> &r, bool braces, int level) {
  if (!braces)
    return;
  r.append(tabs<C>(level));
  append(r, "}");
}

template <class C> TQBString<C> keyName(const TQBString<C> &name, const CQBAnyVar &key) {
  TQBString<C> part;
  part += C('[');
  part.append(CQBAnyVarExt<C>(key).FormatString(false));
  part += C(']');
  return TQBString<C>(name.lc_str(), part.lc_str());
}

template <class C> TQBString<C> indexName(bool noNumbers, size_t i) {
  TQBString<C> r;
  if (noNumbers) {
    append(r, "[]");
  } else {
    append(r, "[");
    append(r, StrA().Format("%zu", i).c_str());
    append(r, "]");
  }
  return r;
}

// The dump of one member of a hash, with its own options (SingleData) or
// the common ones (Data).
template <class C>
TQBString<C> dumpMember(const CQBAnyVar &hash, int level, const TQBString<C> &name,
                        const CQBAnyVar &key, const CQBAnyVar &hashOptions, const CQBAnyVar &refs) {
  const CQBAnyVar &one = opt(hashOptions, "SingleData")(key);
  CQBAnyVar childOptions = one.getType() ? one : opt(hashOptions, "Data");
  return CQBAnyVarExt<C>(hash(key)).dump2(level, keyName(name, key), childOptions, refs);
}

// The keys of a Hash as "Order" lists them: the listed keys that hold a
// defined value, with blank-line counts between them, then the rest in
// insertion order.
CQBAnyVar orderedKeys(const CQBAnyVar &hash, const CQBAnyVar &order) {
  CQBAnyVar rest = hash;
  CQBAnyVar keys;
  keys.setEmtpyVector(0);
  int pending = 0;
  bool haveGap = false;
  int gap = 0;
  size_t n = order.getType() == CQBAnyVar::eVector ? order.getCount() : 0;
  for (size_t i = 0; i < n; ++i) {
    const CQBAnyVar &el = order[i];
    CQBAnyVar::EType t = el.getType();
    if (t == CQBAnyVar::eUndef) {
      pending += 1;
      continue;
    }
    if (isIntType(t)) {
      pending += el.getInt32();
      continue;
    }
    if (haveGap)
      gap = std::max(gap, pending);
    pending = 0;
    CQBAnyVar key;
    key.setString(TPLCSTR<wchar_t>(el.getStringW()));
    if (!static_cast<const CQBAnyVar &>(rest)(key).getType())
      continue;
    if (haveGap && gap != 0)
      keys.addToArray(makeInt32(gap));
    keys.addToArray(key);
    rest.remove(key);
    haveGap = true;
    gap = 0;
  }
  keys.appendArray(rest.getKeys(true));
  return keys;
}
} // namespace

template <class C>
TQBString<C> CQBAnyVarExt<C>::dump2(int level, TQBString<C> name, CQBAnyVar options,
                                    CQBAnyVar refs) const {
  typedef TQBString<C> S;
  S r;
  int inner = level;
  if (!name.empty()) {
    r = tabs<C>(level);
    r.append(name);
    append(r, " = ");
    inner = level + 1;
  }

  if (isSet(options, "ID")) {
    refs(opt(options, "ID")) = options;
  } else if (isSet(options, "ReferenceID")) {
    StrW id = opt(options, "ReferenceID").getStringW();
    options = refs(id.lc_str());
  }

  bool braces = level != 0 || !name.empty();
  switch (getType()) {
  case eUndef:
  case eInt32:
  case eInt64:
  case eFloat:
  case eBool:
    r.append(getString());
    break;
  case eStringA:
  case eStringW: {
    const CQBAnyVar &so = opt(options, "String");
    r.append(FormatString(flag(so, "DoubleQuote")));
    break;
  }
  case ePtr:
    append(r, "ptr(");
    r.append(ptrText<C>(payload<void *>()));
    append(r, ")");
    break;
  case eHash: {
    const CQBAnyVar &h = opt(options, "Hash");
    const Hash &hash = payload<Hash>();
    size_t n = hash.size();
    int display = displayType(h, 2);
    if (display < 0) {
      bool allTrue = n >= 2 && n <= 5;
      for (const Hash::SElement *e = hash.first(); allTrue && e; e = hash.next(*e))
        allTrue = e->m_value.getType() == eBool && e->m_value.getBool();
      display = allTrue ? 2 : (n == 1 ? 1 : 0);
    }

    CQBAnyVar keys;
    if (isSet(h, "Order")) {
      keys = orderedKeys(*this, opt(h, "Order"));
    } else {
      keys = getKeys(true);
      if (isSet(h, "Sort")) {
        if (flag(h, "SortNoCase"))
          keys.sortNoCase(CQBAnyVar());
        else
          keys.sort(CQBAnyVar());
      }
    }
    const Vec &kl = keys.payload<Vec>();

    if (display == 0) {
      openBraces(r, braces);
      bool showUndef = flag(h, "ShowUndef");
      bool first = true;
      for (const CQBAnyVar &k : kl) {
        if (isIntType(k.getType())) {
          r.append(lineEnds<C>(k.getInt32()));
          continue;
        }
        if (showUndef || static_cast<const CQBAnyVar &>(*this)(k).getType())
          r.append(dump2_hashitem(inner, S(), first, k, options, refs));
      }
      closeBraces(r, braces, level);
    } else if (display == 1) {
      S out;
      for (const CQBAnyVar &k : kl)
        out.append(dumpMember(*this, level, name, k, h, refs));
      return out;
    } else {
      append(r, "set(");
      for (size_t i = 0; i < kl.size(); ++i) {
        if (isIntType(kl[i].getType()))
          continue;
        if (i != 0)
          append(r, ", ");
        r.append(CQBAnyVarExt<C>(kl[i]).FormatString(false));
      }
      append(r, ")");
    }
    break;
  }
  case eVector: {
    const CQBAnyVar &v = opt(options, "Vector");
    const Vec &el = payload<Vec>();
    size_t n = el.size();
    int display = displayType(v, 3);
    if (display < 0) {
      bool flat = n <= 5;
      for (size_t i = 0; flat && i < n; ++i)
        flat = !isContainerType(el[i].getType());
      display = (n == 0 || flat) ? 2 : (n == 1 ? 1 : 0);
    }
    const CQBAnyVar &single = opt(v, "SingleData");
    const CQBAnyVar &data = opt(v, "Data");
    auto elementOptions = [&](size_t i) -> const CQBAnyVar & {
      if (single.getType() == eVector && single.getCount() > i && single[i].getType())
        return single[i];
      return data;
    };
    bool noNumbers = flag(v, "NoNumbers");
    int sepLines = opt(v, "SeperatorLines").getInt32(); // unset: undefined, 0

    if (display == 2) {
      append(r, "vector(");
      for (size_t i = 0; i < n; ++i) {
        if (i)
          append(r, ", ");
        r.append(CQBAnyVarExt<C>(el[i]).dump2(level, S(), elementOptions(i), refs));
      }
      append(r, ")");
    } else if (display == 3) {
      append(r, "vector(");
      r += C('\n');
      for (size_t i = 0; i < n; ++i) {
        r.append(tabs<C>(level + 1));
        r.append(CQBAnyVarExt<C>(el[i]).dump2(level + 1, S(), elementOptions(i), refs));
        if (i + 1 != n)
          r += C(',');
        r += C('\n');
      }
      r.append(tabs<C>(level));
      append(r, ")");
    } else if (display == 1) {
      S out;
      for (size_t i = 0; i < n; ++i) {
        if (i)
          out.append(lineEnds<C>(sepLines));
        S child(name.lc_str(), indexName<C>(noNumbers, i).lc_str());
        out.append(CQBAnyVarExt<C>(el[i]).dump2(level, child, elementOptions(i), refs));
      }
      return out;
    } else {
      openBraces(r, braces);
      for (size_t i = 0; i < n; ++i) {
        if (i)
          r.append(lineEnds<C>(sepLines));
        r.append(CQBAnyVarExt<C>(el[i]).dump2(inner, indexName<C>(noNumbers, i), elementOptions(i),
                                              refs));
      }
      closeBraces(r, braces, level);
    }
    break;
  }
  default:
    append(r, "Invalid");
    break;
  }

  if (!name.empty()) {
    r += C(';');
    r += C('\n');
  }
  return r;
}

template <class C>
TQBString<C> CQBAnyVarExt<C>::dump2_hashitem(int level, TQBString<C> name, bool &first,
                                             const CQBAnyVar &key, CQBAnyVar options,
                                             CQBAnyVar refs) const {
  TQBString<C> r;
  const CQBAnyVar &h = opt(options, "Hash");
  if (!first && isSet(h, "SeperatorLines"))
    r.append(lineEnds<C>(opt(h, "SeperatorLines").getInt32()));
  first = false;
  r.append(dumpMember(*this, level, name, key, h, refs));
  return r;
}

template class CQBAnyVarExt<char>;
template class CQBAnyVarExt<wchar_t>;

TQBString<char> CQBAnyVar::formatKeyPathA() const {
  return CQBAnyVarExt<char>(*this).formatKeyPath();
}

TQBString<wchar_t> CQBAnyVar::formatKeyPathW() const {
  return CQBAnyVarExt<wchar_t>(*this).formatKeyPath();
}

TQBString<char> CQBAnyVar::dumpA(CQBAnyVar options) const {
  return CQBAnyVarExt<char>(*this).dump2(0, StrA(), options, CQBAnyVar());
}

TQBString<wchar_t> CQBAnyVar::dumpW(CQBAnyVar options) const {
  return CQBAnyVarExt<wchar_t>(*this).dump2(0, StrW(), options, CQBAnyVar());
}
