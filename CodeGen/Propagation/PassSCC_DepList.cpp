/*
 * Keeps a sorted array of edges that starts in a slot inside the list and moves to a heap block
 * when a second edge arrives. Lookups and insertions share one binary search, so the array must
 * stay sorted by key with no key twice. Growing, inserting and erasing move edges, so iterators
 * and references into the list do not outlast a change.
 */
#include "CodeGen/Propagation/PassSCC_DepList.h"

#include <algorithm>
#include <memory>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

namespace SCC {

CDepList::CDepList(const CDepList &other) { *this = other; }

CDepList::CDepList(CDepList &&other) noexcept { *this = std::move(other); }

CDepList &CDepList::operator=(const CDepList &other) {
  if (this == &other)
    return *this;
  // A block that is large enough is reused, so Capacity may exceed what the copied edges need.
  if (other.Size > Capacity) {
    release();
    Data = std::allocator<value_type>().allocate(other.Size);
    Capacity = other.Size;
  }
  std::copy(other.begin(), other.end(), Data);
  Size = other.Size;
  return *this;
}

CDepList &CDepList::operator=(CDepList &&other) noexcept {
  if (this == &other)
    return *this;
  release();
  // An edge held in place lives inside the other list, so it is copied; a heap block just changes
  // owner.
  if (other.inPlace()) {
    One = other.One;
  } else {
    Data = other.Data;
    Capacity = other.Capacity;
    other.Data = &other.One;
    other.Capacity = 1;
  }
  Size = other.Size;
  other.Size = 0;
  return *this;
}

void CDepList::freeHeap() { std::allocator<value_type>().deallocate(Data, Capacity); }

void CDepList::release() {
  if (!inPlace())
    freeHeap();
  Data = &One;
  Size = 0;
  Capacity = 1;
}

CDepList::const_iterator CDepList::lowerBound(const CNodeInfo *r) const {
  // Edges are mostly added in order: try the end first.
  const compare_nodeinfo_t less;
  if (Size == 0 || less(end()[-1].first, r))
    return end();
  return std::lower_bound(
      begin(), end(), r, [&](const value_type &e, const CNodeInfo *k) { return less(e.first, k); });
}

CDepList::const_iterator CDepList::findByKey(const CNodeInfo *r) const {
  auto it = lowerBound(r);
  // The bound is not less than r, so if r is not less either, the keys are equal, even for two
  // different record objects.
  if (it == end() || compare_nodeinfo_t()(r, it->first))
    return end();
  return it;
}

CDepList::iterator CDepList::find(const CNodeInfo *r) {
  return begin() + (static_cast<const CDepList *>(this)->find(r) - data());
}

EDepType CDepList::at(const CNodeInfo *r) const {
  auto it = find(r);
  QTV_ASSERT(it != end());
  return it->second;
}

EDepType &CDepList::operator[](CNodeInfo *r) {
  const size_t at = size_t(lowerBound(r) - data());
  if (at != Size && !compare_nodeinfo_t()(r, data()[at].first))
    return data()[at].second;
  if (Size == Capacity) {
    // Doubling, as a vector grows.
    const uint32_t capacity = Capacity * 2, size = Size;
    value_type *grown = std::allocator<value_type>().allocate(capacity);
    std::uninitialized_copy(Data, Data + at, grown);
    std::uninitialized_copy(Data + at, Data + size, grown + at + 1);
    ::new (grown + at) value_type(r, EDepType::Child);
    // Frees the old block and zeroes Size, so it must follow the copies and the saving of size.
    release();
    Data = grown;
    Capacity = capacity;
    Size = size + 1;
    return grown[at].second;
  }
  if (at == Size) {
    ::new (Data + at) value_type(r, EDepType::Child);
  } else {
    ::new (Data + Size) value_type(Data[Size - 1]);
    // With keys 1, 3, 5 and 2 to insert, 5 already fills the new last slot; 3 moves up and slot 1
    // takes 2.
    std::copy_backward(Data + at, Data + Size - 1, Data + Size);
    Data[at] = {r, EDepType::Child};
  }
  ++Size;
  return Data[at].second;
}

size_t CDepList::erase(const CNodeInfo *r) {
  auto it = find(r);
  if (it == end())
    return 0;
  // Closes the gap in order; the block is kept even when the list becomes empty.
  std::copy(it + 1, end(), it);
  --Size;
  return 1;
}

} // namespace SCC
