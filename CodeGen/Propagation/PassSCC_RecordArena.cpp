/*
 * Carves records off the current block by bumping a pointer; a request that does not fit starts a
 * new block and abandons the old tail.
 */
#include "CodeGen/Propagation/PassSCC_RecordArena.h"

#include <cstdint>

namespace SCC {

void CRecordArena::destroy() { delete this; }

void *CRecordArena::allocate(size_t bytes, size_t align) {
  auto aligned = [align](char *p) {
    return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1));
  };
  char *at = Next ? aligned(Next) : nullptr;
  if (!at || bytes > size_t(End - at)) {
    size_t size = NextBlockSize;
    // The spare align bytes cover what rounding up the block's start may skip.
    while (size < bytes + align)
      size *= 2;
    if (NextBlockSize < (size_t(1) << 18))
      NextBlockSize *= 2;
    Blocks.emplace_back(new char[size]);
    Next = Blocks.back().get();
    End = Next + size;
    at = aligned(Next);
  }
  Next = at + bytes;
  return at;
}

} // namespace SCC
