// The memory of the propagation records of one table. Tens of thousands of
// records are made while the pass inserts a unit and all go when it ends:
// they are taken one after another from large blocks, never given back one
// by one, and the blocks go when the last record made from them is gone.
// A record handle may outlive its table (a removed record, a weak link in
// a lattice): each record's control block holds the arena through its
// allocator. The counts are plain: the propagation runs on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace SCC {

class CRecordArena {
public:
  // An arena held once, by the caller.
  static CRecordArena *make() { return new CRecordArena(); }
  CRecordArena(const CRecordArena &) = delete;
  CRecordArena &operator=(const CRecordArena &) = delete;

  void hold() { ++Holds; }
  // Frees the arena with its last hold.
  void drop() {
    if (--Holds == 0)
      destroy();
  }
  void *allocate(size_t bytes, size_t align);
  size_t blockCount() const { return Blocks.size(); }

private:
  CRecordArena() = default;
  ~CRecordArena() = default;
  // Out of line: the compiler, seeing the free inlined among the holds of
  // a record's making, cannot tell that the table still holds the arena.
  void destroy();

  size_t Holds = 1;
  std::vector<std::unique_ptr<char[]>> Blocks;
  char *Next = nullptr;
  char *End = nullptr;
  // The size of the next block: small first, as the contexts of loop
  // iterations run ahead hold few records.
  size_t NextBlockSize = 4096;
};

// The allocator of allocate_shared for records from an arena: each copy
// holds the arena.
template <class T> class TRecordAllocator {
public:
  using value_type = T;

  explicit TRecordAllocator(CRecordArena *arena) : Arena(arena) { Arena->hold(); }
  TRecordAllocator(const TRecordAllocator &o) : Arena(o.Arena) { Arena->hold(); }
  template <class U> TRecordAllocator(const TRecordAllocator<U> &o) : Arena(o.arena()) {
    Arena->hold();
  }
  TRecordAllocator &operator=(const TRecordAllocator &o) {
    o.Arena->hold();
    Arena->drop();
    Arena = o.Arena;
    return *this;
  }
  ~TRecordAllocator() { Arena->drop(); }

  T *allocate(size_t n) { return static_cast<T *>(Arena->allocate(n * sizeof(T), alignof(T))); }
  // The arena frees its blocks as a whole.
  void deallocate(T *, size_t) {}

  CRecordArena *arena() const { return Arena; }
  template <class U> bool operator==(const TRecordAllocator<U> &o) const {
    return Arena == o.arena();
  }
  template <class U> bool operator!=(const TRecordAllocator<U> &o) const {
    return Arena != o.arena();
  }

private:
  CRecordArena *Arena;
};

} // namespace SCC
