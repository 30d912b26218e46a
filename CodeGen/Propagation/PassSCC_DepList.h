// The dependency edges of one propagation record, by the record at the other
// end, in (container id, node id) order. Nearly every record has one or two:
// a sorted vector spends 16 bytes an edge where a tree spends a 48-byte node,
// and its header is half a tree's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace SCC {

class CNodeInfo;

enum class EDepType : int32_t { Child = 0, Format = 1, Var = 2, Func = 3, CtrlFlow = 4 };

class CDepList {
public:
  using value_type = std::pair<CNodeInfo *, EDepType>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return Edges.begin(); }
  iterator end() { return Edges.end(); }
  const_iterator begin() const { return Edges.begin(); }
  const_iterator end() const { return Edges.end(); }
  size_t size() const { return Edges.size(); }
  bool empty() const { return Edges.empty(); }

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

  std::vector<value_type> Edges;

  const_iterator lowerBound(const CNodeInfo *r) const;
  // The ordered search of find, after the scan by address.
  const_iterator findByKey(const CNodeInfo *r) const;
};

// Inline: every lattice read checks its edge here. Nearly every search is
// for a record the list holds, in a list of one or two edges: matching the
// address first spares reading the records at the other ends (and their
// contexts) to compare keys, a cache miss each.
inline CDepList::const_iterator CDepList::find(const CNodeInfo *r) const {
  if (Edges.size() <= ScanLimit)
    for (auto e = Edges.begin(); e != Edges.end(); ++e)
      if (e->first == r)
        return e;
  return findByKey(r);
}

} // namespace SCC
