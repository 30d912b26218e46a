// The dependency edges of one propagation record, by the record at the other
// end, in (container id, node id) order. Nearly every record has one or two:
// a sorted array spends 16 bytes an edge where a tree spends a 48-byte node,
// and most lists hold a single edge, which stays in the list itself: two
// heap blocks fewer for most records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace SCC {

class CNodeInfo;

enum class EDepType : int32_t { Child = 0, Format = 1, Var = 2, Func = 3, CtrlFlow = 4 };

class CDepList {
public:
  using value_type = std::pair<CNodeInfo *, EDepType>;
  using iterator = value_type *;
  using const_iterator = const value_type *;

  CDepList() = default;
  CDepList(const CDepList &other);
  CDepList(CDepList &&other) noexcept;
  CDepList &operator=(const CDepList &other);
  CDepList &operator=(CDepList &&other) noexcept;
  ~CDepList() {
    if (!inPlace())
      freeHeap();
  }

  iterator begin() { return data(); }
  iterator end() { return data() + Size; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + Size; }
  size_t size() const { return Size; }
  bool empty() const { return Size == 0; }

  // Records of the same container and node id are one key, as in an
  // ordered map under that order.
  iterator find(const CNodeInfo *r);
  const_iterator find(const CNodeInfo *r) const;
  size_t count(const CNodeInfo *r) const { return find(r) != end() ? 1 : 0; }
  // The kind of the edge to r; fails when there is none.
  EDepType at(const CNodeInfo *r) const;
  // The kind of the edge to r, made as Child when there is none.
  EDepType &operator[](CNodeInfo *r);
  size_t erase(const CNodeInfo *r);

private:
  // Lists up to this long are searched by address before the ordered search.
  static constexpr size_t ScanLimit = 8;

  // The edges: One while the list holds at most one, else a heap block of
  // Capacity edges. A pointer rather than a test of the capacity: every
  // lattice read and every wake-up of dependants starts here.
  value_type *Data = &One;
  uint32_t Size = 0;
  uint32_t Capacity = 1;
  value_type One;

  bool inPlace() const { return Data == &One; }
  value_type *data() { return Data; }
  const value_type *data() const { return Data; }
  // Back to the empty list in place.
  void release();
  void freeHeap();
  const_iterator lowerBound(const CNodeInfo *r) const;
  // The ordered search of find, after the scan by address.
  const_iterator findByKey(const CNodeInfo *r) const;
};

// Inline: every lattice read checks its edge here. Nearly every search is
// for a record the list holds, in a list of one or two edges: matching the
// address first spares reading the records at the other ends (and their
// contexts) to compare keys, a cache miss each.
inline CDepList::const_iterator CDepList::find(const CNodeInfo *r) const {
  if (Size <= ScanLimit)
    for (const_iterator e = begin(), last = end(); e != last; ++e)
      if (e->first == r)
        return e;
  return findByKey(r);
}

} // namespace SCC
