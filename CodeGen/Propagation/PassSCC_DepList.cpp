#include "CodeGen/Propagation/PassSCC_DepList.h"

#include <algorithm>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

namespace SCC {

CDepList::const_iterator CDepList::lowerBound(const CNodeInfo *r) const {
  // Edges are mostly added in order: try the end first.
  const compare_nodeinfo_t less;
  if (Edges.empty() || less(Edges.back().first, r))
    return Edges.end();
  return std::lower_bound(
      Edges.begin(), Edges.end(), r,
      [&](const value_type &e, const CNodeInfo *k) { return less(e.first, k); });
}

CDepList::const_iterator CDepList::findByKey(const CNodeInfo *r) const {
  auto it = lowerBound(r);
  if (it == Edges.end() || compare_nodeinfo_t()(r, it->first))
    return Edges.end();
  return it;
}

CDepList::iterator CDepList::find(const CNodeInfo *r) {
  return Edges.begin() + (static_cast<const CDepList *>(this)->find(r) - Edges.cbegin());
}

EDepType CDepList::at(const CNodeInfo *r) const {
  auto it = find(r);
  QTV_ASSERT(it != Edges.end());
  return it->second;
}

EDepType &CDepList::operator[](CNodeInfo *r) {
  auto pos = Edges.begin() + (lowerBound(r) - Edges.cbegin());
  if (pos != Edges.end() && !compare_nodeinfo_t()(r, pos->first))
    return pos->second;
  return Edges.insert(pos, {r, EDepType::Child})->second;
}

size_t CDepList::erase(const CNodeInfo *r) {
  auto it = find(r);
  if (it == Edges.end())
    return 0;
  Edges.erase(it);
  return 1;
}

} // namespace SCC
