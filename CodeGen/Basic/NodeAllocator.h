#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace MatrixAST {

// Node memory: a node and its reference count are one block taken from
// free lists per size class, so that building and dropping trees does not
// go through the general heap each time. Blocks are kept for reuse, never
// returned. The program is single-threaded (walks on a helper stack run
// while the caller waits), so the lists need no lock. Sanitizer builds use
// the plain heap so that use-after-free of nodes stays visible. The output
// tokens and their child lists take their memory from here too.
#if defined(__SANITIZE_ADDRESS__)
#define ZQV_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQV_NODE_POOL 0
#endif
#endif
#ifndef ZQV_NODE_POOL
#define ZQV_NODE_POOL 1
#endif

// Asks for every cache line of [p, p + bytes): nodes, tokens and their
// lists span several, and a walk reads fields of all of them. Only a hint:
// p may name memory freed since, or nothing at all, so the addresses are
// computed as numbers. No branch either: the compiler drops prefetches
// behind one.
template <bool ForWrite = false> inline void prefetchBytes(const void *p, size_t bytes) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (size_t off = 0; off < bytes; off += 64)
    __builtin_prefetch(reinterpret_cast<const void *>(a + off), ForWrite);
  __builtin_prefetch(reinterpret_cast<const void *>(a + bytes - 1), ForWrite);
}

// The block of a node made by allocate_shared starts with its reference
// counts, 16 bytes before the node: what a release or copy of the node
// reads first. Computed as a number, for fetching only: the slot may be
// empty.
inline const void *nodeBlockOf(const void *node) {
  return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(node) - 16);
}

namespace detail {
// Size classes of 8 bytes up to 1 KiB; larger blocks use the heap. Node
// classes hold nothing aligned to more than 8 bytes (the allocator checks).
constexpr size_t PoolGranule = 8;
constexpr size_t PoolClasses = 128;

// How many blocks ahead a freed block names for fetching (a power of two).
constexpr size_t PoolAhead = 8;

// A block is at least two granules (poolClass), room for both links.
struct SFreeBlock {
  SFreeBlock *Next;
  // The block freed PoolAhead frees before this one, which a run of
  // allocations reaches PoolAhead steps later: only a hint for fetching,
  // it may be in use again by then.
  SFreeBlock *Ahead;
};

struct SNodePool {
  SFreeBlock *Free[PoolClasses];
  // The last PoolAhead blocks freed per class, as a ring.
  SFreeBlock *Recent[PoolClasses][PoolAhead];
  uint8_t RecentPos[PoolClasses];
  char *Cursor;
  char *End;
};

extern SNodePool NodePool;

// A fresh block from a new chunk, or a large block from the heap.
void *nodeAllocateSlow(size_t bytes);
void nodeDeallocateSlow(void *p, size_t bytes);

// The size class of a request, 1-based; a free block holds two links.
inline size_t poolClass(size_t bytes) {
  const size_t cls = (bytes + PoolGranule - 1) / PoolGranule;
  return cls < 2 ? 2 : cls;
}

// The free lists are taken inline: tokens and nodes are made by the
// hundred thousand.
inline void *nodeAllocate(size_t bytes) {
  const size_t cls = poolClass(bytes);
  if (cls - 1 < PoolClasses) {
    if (SFreeBlock *b = NodePool.Free[cls - 1]) {
      NodePool.Free[cls - 1] = b->Next;
      // Freed blocks are scattered: ask for the block a few allocations
      // ahead, whole, while this one is being filled, so that a run of
      // allocations does not wait for memory at each step.
      prefetchBytes<true>(b->Ahead, cls * PoolGranule);
      __builtin_prefetch(b->Next, 1);
      return b;
    }
  }
  return nodeAllocateSlow(bytes);
}

inline void nodeDeallocate(void *p, size_t bytes) {
  const size_t cls = poolClass(bytes);
  if (cls - 1 >= PoolClasses) {
    nodeDeallocateSlow(p, bytes);
    return;
  }
  auto *b = static_cast<SFreeBlock *>(p);
  SFreeBlock *&recent = NodePool.Recent[cls - 1][NodePool.RecentPos[cls - 1]++ & (PoolAhead - 1)];
  b->Ahead = recent;
  recent = b;
  b->Next = NodePool.Free[cls - 1];
  NodePool.Free[cls - 1] = b;
}
} // namespace detail

template <class T> struct SNodeAllocator {
  using value_type = T;
  SNodeAllocator() = default;
  template <class U> SNodeAllocator(const SNodeAllocator<U> &) {}
  T *allocate(size_t n) {
    static_assert(alignof(T) <= detail::PoolGranule, "node memory aligns to its granule only");
#if ZQV_NODE_POOL
    return static_cast<T *>(detail::nodeAllocate(n * sizeof(T)));
#else
    return std::allocator<T>().allocate(n);
#endif
  }
  void deallocate(T *p, size_t n) {
#if ZQV_NODE_POOL
    detail::nodeDeallocate(p, n * sizeof(T));
#else
    std::allocator<T>().deallocate(p, n);
#endif
  }
  template <class U> bool operator==(const SNodeAllocator<U> &) const { return true; }
  template <class U> bool operator!=(const SNodeAllocator<U> &) const { return false; }
};

} // namespace MatrixAST
