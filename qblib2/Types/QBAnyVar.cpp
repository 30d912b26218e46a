/*
 * Implements a variant value that keeps its data in a reference-counted block: a header with count
 * and type, then the payload. Here a null m_pData stands for the undefined value. Blocks come from
 * per-thread free lists backed by large slabs, and shared lists take them over when a thread ends.
 * Writers reuse the present block where OwnsBlock or WriteContainer allows it and otherwise
 * install a fresh one, so that values sharing the old block keep their content. Lookup,
 * enumeration, merging and key paths build on these steps; const lookups answer a missing member
 * with s_AnyVar_Undef, while non-const ones create it.
 */
#include "qblib2/Types/QBAnyVar.h"

#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBAnyVarDetail.h"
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

// Const lookups return a reference to this one object for a missing member, so the reference does
// not depend on a temporary.
const CQBAnyVar s_AnyVar_Undef;

using namespace QBAnyVarDetail;

// ---------------------------------------------------------------------------
// Blocks

namespace {
template <class P> P &payloadOf(void *block) {
  // std::launder is needed because the pointer is computed from the start of the block, not taken
  // from the placement new that made the payload.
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

// The link lies in the first bytes of the free block itself; even the smallest class of 16 bytes
// has room for it.
struct SFreeBlock {
  SFreeBlock *m_pNext;
};

struct SSlab {
  SSlab *m_pNext;
};

std::atomic<SSlab *> g_Slabs{nullptr};
std::atomic<SFreeBlock *> g_Orphans[kClassCount];

// m_pBump and m_nLeft describe the uncut rest of this thread's slab. m_bRegistered says that the
// exit handler is armed, m_bClosed that it has run.
struct SBlockCache {
  SFreeBlock *m_pHead[kClassCount];
  char *m_pBump;
  size_t m_nLeft;
  bool m_bRegistered;
  bool m_bClosed;
};

// Constant-initialised and trivially destructible: no guard on each access.
thread_local SBlockCache t_BlockCache = {};

// With AddressSanitizer a free block is marked inaccessible, so a use after release is reported.
// Code that follows or sets a link in a poisoned block has to unpoison it first and poison it
// again afterwards.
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
  // A relaxed load is enough, as nothing is read through head. The release order on success
  // publishes the links of the chain to the thread that takes the list with acquire. A failed
  // exchange refreshes head, so the tail must be linked anew in each round.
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
    // From here on freeBlock avoids the private lists; a block put there after the hand-over would
    // be left on a list that no other thread can reach.
    c.m_bClosed = true;
    for (size_t k = 0; k < kClassCount; ++k) {
      SFreeBlock *first = c.m_pHead[k];
      if (!first)
        continue;
      SFreeBlock *last = first;
      // Walks to the tail, which pushOrphans has to link to the current shared head.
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

// Rounds up to steps of 16 bytes: 1 to 16 give class 0, 17 gives class 1 and 128 gives class 7.
// bytes must not be 0, which would wrap.
inline size_t classOf(size_t bytes) { return (bytes + kClassBytes - 1) / kClassBytes - 1; }

void registerThread(SBlockCache &c) {
  // Once m_bClosed is set the release object has been through its destructor and must not be
  // touched again.
  if (c.m_bRegistered || c.m_bClosed)
    return;
  c.m_bRegistered = true;
  // A thread_local object is set up by its first use in the thread, and this empty call is that
  // use. Without it the destructor that hands over the lists need not run.
  t_BlockCacheRelease.touch();
}

void *carveBlock(SBlockCache &c, size_t classBytes) {
  // A new thread has m_nLeft 0 and gets its first slab here. The rest of the old slab is given up,
  // at most 112 bytes, since classes reach 128 bytes in steps of 16. If operator new throws, the
  // cache is still unchanged.
  if (c.m_nLeft < classBytes) {
    char *raw = static_cast<char *>(::operator new(kSlabBytes));
    SSlab *slab = reinterpret_cast<SSlab *>(raw);
    slab->m_pNext = g_Slabs.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into slab->m_pNext, so the loop needs no body.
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
  // The relaxed load is a cheap test before the costlier exchange. Another thread may empty the
  // list in between; b is then null and a block is carved. Taking the whole list instead of
  // popping one block avoids the ABA problem, as no new shared head is computed from a block's
  // link.
  if (!b && g_Orphans[k].load(std::memory_order_relaxed))
    b = g_Orphans[k].exchange(nullptr, std::memory_order_acquire);
  void *p;
  if (b) {
    unpoisonBlock(b, sizeof(SFreeBlock));
    // If b came from the shared list, the rest of its chain becomes this thread's own list here.
    c.m_pHead[k] = b->m_pNext;
    p = b;
  } else {
    p = carveBlock(c, classBytes);
  }
  unpoisonBlock(p, classBytes);
  return p;
}

// The block does not record its size, so bytes must fall into the class used at allocation;
// FreeBlock gets it from the type in the header through blockBytes, as NewBlock does.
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
  // The type alone fixes the size, which is what lets a block be released by its header. With a
  // payload offset of 8 an int32_t needs 12 bytes and a double 16, both in class 0.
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
// A larger payload would index past the last free list, so the build stops instead.
static_assert(blockBytes(CQBAnyVar::eHash) <= kClassBytes * kClassCount,
              "hash block fits a size class");
static_assert(blockBytes(CQBAnyVar::eStringW) <= kClassBytes * kClassCount,
              "string block fits a size class");
static_assert(blockBytes(CQBAnyVar::eVector) <= kClassBytes * kClassCount,
              "vector block fits a size class");
} // namespace

// Sets only the header: the payload is raw memory, and for a string or container type it must be
// constructed before the block is released.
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

// Ends the payload but leaves header and memory in place, because FreeBlock still reads m_eType to
// find the size class. Scalars need no destruction.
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
  // The temporary value borrows the block so that DestructData, which works on m_pData, can be
  // used on it.
  CQBAnyVar holder;
  holder.m_pData = p;
  holder.DestructData();
  // Cleared by hand so that the destructor of holder finds nothing to release.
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
    // The payload comes before the header: if its constructor throws, only raw memory has to be
    // given back.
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
  // setString may thus get a view of this value's own text, which stays readable until the copy is
  // made. If the construction throws, this value keeps its old block.
  SData *fresh = NewBlock<P>(type, std::forward<A>(args)...);
  RemoveRef();
  m_pData = fresh;
}

template <class P> P &CQBAnyVar::WriteContainer(EType type) {
  // Three cases: another type is replaced by an empty container, a shared container is copied one
  // level deep, and an unshared one is used as it is. Calling this on a string therefore discards
  // the string.
  if (getType() != type)
    Install<P>(type);
  else if (m_pData->m_nRefCount > 1)
    Install<P>(type, payload<P>()); // a vector's elements share their blocks
  return payload<P>();
}

CQBAnyVar::type_vector_t &CQBAnyVar::writeVector() { return WriteContainer<Vec>(eVector); }

CQBAnyVar::type_hash_t &CQBAnyVar::writeHash() { return WriteContainer<Hash>(eHash); }

// Unlike writeVector this does not convert: null tells the caller that the value is no vector.
const CQBAnyVar::type_vector_t *CQBAnyVar::readVector() const {
  return getType() == eVector ? &payload<Vec>() : nullptr;
}

const CQBAnyVar::type_hash_t *CQBAnyVar::readHash() const {
  return getType() == eHash ? &payload<Hash>() : nullptr;
}

// ---------------------------------------------------------------------------
// Scalars

template <class P> void CQBAnyVar::SetScalar(EType type, P v) {
  // When the block may not be overwritten, a new one is installed and other holders of the old
  // block do not see the change.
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
  // The result is an empty hash even if the value was a hash before; mergeHash therefore calls
  // this only for other types.
  if (OwnsBlock(eHash)) {
    payload<Hash>().clear();
    return;
  }
  Install<Hash>(eHash);
}

template <class F> auto CQBAnyVar::VisitText(F f) const {
  // The caller must have checked for a string type, because anything other than eStringA is read
  // as wide text. f has to accept a view of either width, hence the generic lambdas.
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
    // The cast drops the fraction, so the limits lie one outside the int range: 2147483647.9 still
    // gives 2147483647. NaN fails both comparisons, and the negated test sends it to INT32_MIN as
    // well.
    if (!(d > -2147483649.0 && d < 2147483648.0))
      return INT32_MIN;
    return static_cast<int>(d);
  }
  case ePtr:
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload<void *>())));
  case eBool:
    return payload<uint8_t>() ? 1 : 0;
  case eInt64:
    // Keeps the low 32 bits: 4294967297 gives 1.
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
    // The upper limit is 2^63 itself, the first value too large, as LONG_MAX has no exact double;
    // the lower limit is exact and allowed. NaN also ends in LONG_MIN.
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
  // Pointers come here too and give 0.0, although getInt32 and getInt64 convert them.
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
    // Only the low 32 bits of the pattern are used, so 1.0 and 2.0, whose low bits are zero, both
    // hash to 0.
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
    // Only the count enters the hash, so two vectors of three elements share a hash value whatever
    // they hold.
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
    // Returned directly, since the way through getStringA would convert to narrow text and back.
    return payload<StrW>();
  case ePtr:
    return ptrText<wchar_t>(payload<void *>());
  default:
    // Every other text is plain ASCII.
    return getStringA().ToUnicode();
  }
}

TQBString<char> CQBAnyVar::formatTypeA(EType t) {
  // Indexed by the enum value, so the order must follow eUndef to eInt64; the container types are
  // tested after this range.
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
  // Writing by size keeps embedded zeros, and as unformatted output it ignores the width and fill
  // of the stream.
  return os.write(s.data(), std::streamsize(s.size()));
}

std::wostream &operator<<(std::wostream &os, const CQBAnyVar &v) {
  StrW s = v.getStringW();
  return os.write(s.data(), std::streamsize(s.size()));
}

// ---------------------------------------------------------------------------
// Vectors

void CQBAnyVar::setArrayCount(size_t n) {
  // Any other type is replaced by n undefined elements. A vector keeps its first n elements and is
  // filled up with undefined ones.
  if (getType() != eVector) {
    Install<Vec>(eVector, n);
    return;
  }
  writeVector().resize(n);
}

void CQBAnyVar::setEmtpyVector(size_t n) {
  if (OwnsBlock(eVector)) {
    Vec &v = payload<Vec>();
    // Clearing before the resize drops the old elements, so all n are undefined, whereas
    // setArrayCount would keep them.
    v.clear();
    v.resize(n);
    return;
  }
  Install<Vec>(eVector, n);
}

void CQBAnyVar::reserve(size_t n) {
  // This changes the element count, not just the capacity: with n = 10 a vector of 3 gains seven
  // undefined elements. Other types are left alone.
  if (getType() == eVector)
    setArrayCount(n);
}

CQBAnyVar &CQBAnyVar::newArrayElement() {
  Vec &v = writeVector();
  v.emplace_back();
  // The reference holds only until the vector next grows or is replaced.
  return v.back();
}

// Taken by value, so the argument holds its own reference before the vector changes; a vector can
// thus be added to itself or receive one of its own elements.
void CQBAnyVar::addToArray(CQBAnyVar v) { writeVector().push_back(std::move(v)); }

// The copy in other makes appending a vector to itself work: its block is then shared, writeVector
// moves this value to a new one, and src still reads the old. If other is no vector nothing is
// appended, but this value has become a vector.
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
  // Tested before i + 1 is formed, which would wrap to 0 for the largest index. The negative
  // indexes that get passes on arrive as huge values and end here.
  if (i >= v.max_size())
    throw std::length_error("CQBAnyVar: vector index too large");
  // Index 4 in a vector of 2 makes it 5 long, with the new elements undefined.
  if (i >= v.size())
    v.resize(i + 1);
  return v[i];
}

bool CQBAnyVar::exists(size_t i, bool bDefined) const {
  const Vec *v = readVector();
  if (!v || i >= v->size())
    return false;
  // With bDefined an element that is present but undefined counts as missing.
  return !bDefined || (*v)[i].m_pData != nullptr;
}

// ---------------------------------------------------------------------------
// Hashes

CQBAnyVar &CQBAnyVar::operator()(const CQBAnyVar &key) {
  CQBAnyVar k = toKey(key); // also keeps a key that lives inside this value
  // writeHash first replaces a value of another type by an empty hash. Use the const overload for
  // a lookup that must not change anything.
  return writeHash().findOrAppend(k).m_value;
}

const CQBAnyVar &CQBAnyVar::operator()(const CQBAnyVar &key) const {
  const Hash *h = readHash();
  if (!h)
    return s_AnyVar_Undef;
  // The converted key is a temporary that ends with this statement; e points into the hash, not
  // into the key.
  const Hash::SElement *e = isStringType(key.getType()) ? h->find(key) : h->find(toKey(key));
  return e ? e->m_value : s_AnyVar_Undef;
}

template <class C> CQBAnyVar &CQBAnyVar::TextMember(TPLCSTR<C> key) {
  Hash &h = writeHash();
  // Looking up by text first means that a key value is built only for a new member.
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

// Returns the number of members removed. A string key works on a hash, an integer on a vector, and
// a vector is taken as a list of keys; other combinations give 0.
int CQBAnyVar::remove(const CQBAnyVar &key) {
  EType kt = key.getType();
  EType t = getType();
  if (isStringType(kt) && t == eHash) {
    // The key may be a reference to the one stored in the element being erased, so a copy is held
    // during the erase.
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
    // The keys are applied one after the other to the value as it then stands: 0 and 1 on a vector
    // a, b, c remove a and then c, because b has moved to index 0.
    for (const CQBAnyVar &k : *keys.readVector())
      sum += remove(k);
    return sum;
  }
  return 0;
}

int CQBAnyVar::remove(TPLCSTR<char> key) { return remove(makeString(key)); }

int CQBAnyVar::remove(TPLCSTR<wchar_t> key) { return remove(makeString(key)); }

void CQBAnyVar::mergeHash(const CQBAnyVar &other, bool bOverwrite) {
  // Keeps the source block alive and shared, so writing to this hash cannot alter what is being
  // enumerated, even when other is this value or a member of it.
  CQBAnyVar src = other;
  if (getType() != eHash)
    setHash();
  const Hash *h = src.readHash();
  if (!h)
    return;
  for (const Hash::SElement *e = h->first(); e; e = h->next(*e)) {
    // The cast picks the const lookup, as the other one would add the key merely by asking. A
    // member that is present but undefined is filled even without bOverwrite.
    if (!bOverwrite && (*static_cast<const CQBAnyVar *>(this))(e->m_key).m_pData)
      continue;
    (*this)(e->m_key) = e->m_value;
  }
}

// Merges containers of the same type member by member and recursively; otherwise other replaces
// this value. A hash with a = 1, b = 2 merged with b = 3, c = 4 gives a = 1, b = 3, c = 4. Vectors
// merge by index: 1, 2, 3 with a single 9 gives 9, 2, 3.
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
  // An undefined result means that there is no member. pValue is not written in that case, so test
  // the key and not the value.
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
    // No iterator is kept: the place is found again from the key each time, so a key removed since
    // the last call ends the enumeration.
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
    // The cast comes before the addition, so the largest int does not overflow. In a vector of 3,
    // key 1 leads to 2 and key 2 ends the walk.
    if (i < 0 || size_t(i) + 1 >= v->size())
      return CQBAnyVar();
    if (pValue)
      *pValue = (*v)[size_t(i) + 1];
    return makeInt32(i + 1);
  }
  return CQBAnyVar();
}

// An empty container gives an empty vector, while a value that is no container gives undefined.
// Without bAll the keys of undefined members are left out.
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
  // Only a hash needs a new vector; any other value, a vector included, is returned as it is.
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
    // Each step starts from the result of the one before. After a missing member cur is
    // s_AnyVar_Undef and stays there for the remaining steps.
    for (const CQBAnyVar &step : path.payload<Vec>())
      cur = &cur->get(step);
    return *cur;
  }
  default:
    // A type that names no member, such as a float, gives the value itself, as an undefined path
    // does; exists answers false for these types.
    return *this;
  }
}

// Creates what is missing on the way: on an undefined value the path "a", 2 makes a hash with a
// member "a" that is a vector of three undefined elements, and returns the last of them.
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
    // Each step makes its container writable before going on, so a write through the result
    // reaches this value and not others that shared the blocks.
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

// One step of a depth-first walk that visits a node before its members. With a = (1, 2) followed
// by b = 3 in a hash, the paths are a; a, 0; a, 1; b; and then undefined. An undefined path or an
// empty vector starts the walk.
CQBAnyVar CQBAnyVar::getNextKeyPath(CQBAnyVar path, CQBAnyVar *pValue) const {
  std::vector<CQBAnyVar> steps;
  switch (path.getType()) {
  case eUndef:
    break;
  case eVector:
    steps = path.payload<Vec>();
    break;
  case eHash:
    // An empty hash is accepted as an empty path; one with members cannot name a path.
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
    // For other types get would return the node itself, and the walk would not move to a member.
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
    // Going from the deepest step upwards finishes a subtree before its container moves on. i is
    // also the number of leading steps that the new path keeps.
    CQBAnyVar next = containers[i]->getNextKey(steps[i], &value);
    if (next.m_pData)
      return result(i, next, value);
  }
  return CQBAnyVar();
}

bool CQBAnyVar::findKeyPath2(int depth, CQBAnyVar &path, const CQBAnyVar &target) const {
  // Compares the identity of the blocks, not their content, so an equal number in another block is
  // not found. An undefined target matches the first undefined value met.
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
      // The path is filled from its end while the calls return. For a target two levels down, the
      // first write to path[1] grows the empty vector to two elements and the outer call then sets
      // path[0].
      path[size_t(depth)] = key;
      return true;
    }
  }
  return false;
}

// An empty vector as result means that target is this value itself; undefined means that it was
// not found.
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
      // Taken now because e may be erased below, after which its successor could not be asked for.
      Hash::SElement *next = h.next(*e);
      // The member goes first, so a nested container that becomes undefined is removed in this
      // same pass.
      if (bRecursive)
        e->m_value.removeUndef(true);
      if (!e->m_value.m_pData) {
        // Holds the key during the erase, since e->m_key ends with the element.
        CQBAnyVar key = e->m_key;
        h.erase(key);
      }
      e = next;
    }
    // A container left without members becomes undefined itself, which lets a recursive call on
    // the outer container drop it too.
    if (h.size() == 0)
      RemoveRef();
    return;
  }
  if (t == eVector) {
    Vec &v = writeVector();
    if (bRecursive)
      for (CQBAnyVar &e : v)
        e.removeUndef(true);
    // Only trailing elements go, so the remaining ones keep their indexes: 1, undefined, 3,
    // undefined becomes 1, undefined, 3.
    while (!v.empty() && !v.back().m_pData)
      v.pop_back();
    if (v.empty())
      RemoveRef();
  }
}
