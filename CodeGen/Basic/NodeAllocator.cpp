#include "CodeGen/Basic/NodeAllocator.h"

#include <new>

#include <sys/mman.h>

namespace MatrixAST {
namespace detail {
namespace {
// A parse of a large file fills hundreds of MiB with nodes. Chunks of one
// huge page each, aligned to it and marked for huge pages where the system
// offers them, cost one page fault per 2 MiB instead of one per 4 KiB.
constexpr size_t PoolChunk = size_t(2) << 20;

char *newChunk() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  void *raw =
      mmap(nullptr, 2 * PoolChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw != MAP_FAILED) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + PoolChunk - 1) & ~uintptr_t(PoolChunk - 1);
    const uintptr_t end = begin + 2 * PoolChunk;
    if (aligned > begin)
      munmap(raw, aligned - begin);
    if (end > aligned + PoolChunk)
      munmap(reinterpret_cast<void *>(aligned + PoolChunk), end - aligned - PoolChunk);
    madvise(reinterpret_cast<void *>(aligned), PoolChunk, MADV_HUGEPAGE);
    return reinterpret_cast<char *>(aligned);
  }
#endif
  return static_cast<char *>(::operator new(PoolChunk));
}
} // namespace

// Zero-initialised before any constructor runs and trivially destroyed:
// nodes of static trees may outlive every other static.
SNodePool NodePool;

namespace {
// Where the scan for a free block starts: the class the last refill took
// one from, the larger ones being empty then and filled again only by
// frees; a scan that finds none below looks at all classes once more.
size_t DonorHint = PoolClasses;

// Carving goes on in a free block of another class when there is one
// large enough: a phase frees nodes of some kinds and makes others (the
// rewrites drop expressions, the output makes tokens), and those blocks
// would otherwise stay unused while fresh chunks are touched. The largest
// block first, so that a refill serves several requests.
bool refillFromFreeBlock(SNodePool &p, size_t size) {
  const size_t least = size / PoolGranule;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t c = DonorHint; c >= least; --c) {
      SFreeBlock *b = p.Free[c - 1];
      if (!b)
        continue;
      p.Free[c - 1] = b->Next;
      DonorHint = c;
      p.Cursor = reinterpret_cast<char *>(b);
      p.End = p.Cursor + c * PoolGranule;
      return true;
    }
    if (DonorHint == PoolClasses)
      break;
    DonorHint = PoolClasses;
  }
  DonorHint = least;
  return false;
}
} // namespace

void *nodeAllocateSlow(size_t bytes) {
  size_t cls = poolClass(bytes);
  if (cls > PoolClasses)
    return ::operator new(bytes);
  size_t size = cls * PoolGranule;
  SNodePool &p = NodePool;
  if (size_t(p.End - p.Cursor) < size) {
    // The rest of the region, if it can hold a block, is one.
    const size_t rest = size_t(p.End - p.Cursor);
    if (rest >= 2 * PoolGranule)
      nodeDeallocate(p.Cursor, rest);
    if (!refillFromFreeBlock(p, size)) {
      p.Cursor = newChunk();
      p.End = p.Cursor + PoolChunk;
    }
  }
  void *r = p.Cursor;
  p.Cursor += size;
  return r;
}

void nodeDeallocateSlow(void *ptr, size_t) { ::operator delete(ptr); }
} // namespace detail
} // namespace MatrixAST
