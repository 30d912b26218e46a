/*
 * Grows, copies and compares a dimension list held in one tagged word, which owns a heap vector
 * once entries no longer fit inline.
 */
#include "CodeGen/IR/DimList.h"

namespace MatrixAST {

CDimList &CDimList::operator=(const CDimList &o) {
  // On self-assignment, clear() would destroy the list about to be read.
  if (this == &o)
    return *this;
  clear();
  W = o.isInline() ? o.W : spill(*o.heap());
  return *this;
}

CDimList &CDimList::operator=(CDimList &&o) noexcept {
  if (this == &o)
    return *this;
  clear();
  W = o.W;
  o.W = EmptyWord;
  return *this;
}

void CDimList::push_back(uint64_t v) {
  if (!isInline()) {
    heap()->push_back(v);
    return;
  }
  const size_t n = size();
  if (n < InlineCapacity && v < 256) {
    // Pushing 5 onto an empty list turns W from 1 into 0x503.
    W = (W & ~uint64_t(0xE)) | (uint64_t(n + 1) << 1);
    W |= v << (8 + 8 * n);
    return;
  }
  auto *h = new std::vector<uint64_t>();
  h->reserve(n + 1);
  for (size_t i = 0; i < n; ++i)
    h->push_back((*this)[i]);
  h->push_back(v);
  // The vector's alignment leaves bit 0 clear, which marks the heap form.
  W = reinterpret_cast<uint64_t>(h);
}

void CDimList::clear() {
  if (!isInline())
    delete heap();
  W = EmptyWord;
}

bool operator==(const CDimList &a, const CDimList &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

} // namespace MatrixAST
