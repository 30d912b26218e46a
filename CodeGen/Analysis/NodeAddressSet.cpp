#include "CodeGen/Analysis/NodeAddressSet.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "CodeGen/IR/MatrixAST.h"

using namespace MatrixAST;

// A page straight from the system: the heap would hand back memory it had
// before and clear all of it, where a fresh mapping is zero and costs only
// the parts a walk touches.
CNodeAddressSet::SSlot *CNodeAddressSet::newPage() {
  const size_t bytes = (PageMask + 1) * sizeof(SSlot);
#if defined(__linux__)
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  return static_cast<SSlot *>(p);
#else
  auto *p = static_cast<SSlot *>(std::calloc(PageMask + 1, sizeof(SSlot)));
  if (!p)
    throw std::bad_alloc();
  return p;
#endif
}

void CNodeAddressSet::SFreePage::operator()(SSlot *p) const {
#if defined(__linux__)
  munmap(p, (PageMask + 1) * sizeof(SSlot));
#else
  std::free(p);
#endif
}

namespace {
size_t hashAddress(const CNode *node, size_t mask) {
  // Nodes of a size class lie at fixed strides in large chunks, so the plain
  // address bits repeat from chunk to chunk and pile up in long probe runs:
  // every bit is mixed in.
  uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(node)) >> 4;
  a *= 0x9E3779B97F4A7C15ull;
  return size_t(a ^ (a >> 32)) & mask;
}
} // namespace

size_t CNodeAddressSet::findHashed(const CNode *node) const {
  const size_t mask = Slots.size() - 1;
  size_t h = hashAddress(node, mask);
  while (used(Slots[h]) && Slots[h].Node != node)
    h = (h + 1) & mask;
  return h;
}

size_t CNodeAddressSet::find(const CNode *node) const {
  const int32_t id = node->Id;
  if (id > 0 && id < MaxTableId) {
    const SSlot *page = idPage(id);
    // Every id in the table's range gets its page when it is inserted: a
    // node whose page is missing is in neither table.
    if (!page)
      return NoSlot;
    const SSlot &e = page[size_t(id) & PageMask];
    if (!used(e) || e.Node == node)
      return size_t(id);
  }
  if (Slots.empty())
    return NoSlot;
  return findHashed(node) | HashedSlot;
}

size_t CNodeAddressSet::slotOf(const CNode *node) const { return find(node); }

void CNodeAddressSet::rehash(size_t slots) {
  ++Rehashes;
  std::vector<SSlot> old;
  old.swap(Slots);
  Slots.assign(slots, SSlot());
  for (const SSlot &e : old)
    if (used(e))
      Slots[findHashed(e.Node)] = e;
}

void CNodeAddressSet::clear() {
  Count = 0;
  HashedCount = 0;
  if (++Generation == 0) {
    // After 2^32 runs the old generations could come back: start afresh.
    for (auto &page : ById)
      if (page)
        std::fill(page.get(), page.get() + PageMask + 1, SSlot());
    Slots.assign(Slots.size(), SSlot());
    Generation = 1;
  }
}

void CNodeAddressSet::release() {
  decltype(ById)().swap(ById);
  std::vector<SSlot>().swap(Slots);
  Count = 0;
  HashedCount = 0;
  Generation = 1;
  ++Rehashes;
}

bool CNodeAddressSet::insert(const CNode *node) {
  size_t slot;
  return insert(node, slot);
}

bool CNodeAddressSet::insert(const CNode *node, size_t &slot) {
  const int32_t id = node->Id;
  if (id > 0 && id < MaxTableId && !idPage(id)) {
    const size_t page = size_t(id) >> PageBits;
    if (page >= ById.size())
      ById.resize(page + 1);
    ById[page].reset(newPage());
    // Entries already handed out stay where they are; counted all the same,
    // so that a holder of slots never misses a change of the tables.
    ++Rehashes;
  }
  slot = find(node);
  // At most half full, so probe runs stay short.
  if ((slot & HashedSlot) && (HashedCount + 1) * 2 > Slots.size()) {
    rehash(Slots.empty() ? 1024 : Slots.size() * 2);
    slot = findHashed(node) | HashedSlot;
  }
  SSlot &e = entry(slot);
  if (used(e))
    return false;
  e.Node = node;
  e.Generation = Generation;
  e.Mark = false;
  ++Count;
  HashedCount += (slot & HashedSlot) != 0;
  return true;
}

bool CNodeAddressSet::contains(const CNode *node) const {
  const size_t slot = find(node);
  if (slot == NoSlot)
    return false;
  return used(const_cast<CNodeAddressSet *>(this)->entry(slot));
}

bool CNodeAddressSet::marked(const CNode *node) const {
  const size_t slot = find(node);
  if (slot == NoSlot)
    return false;
  const SSlot &e = const_cast<CNodeAddressSet *>(this)->entry(slot);
  return used(e) && e.Mark;
}

void CNodeAddressSet::setMark(const CNode *node, bool mark) {
  const size_t slot = find(node);
  if (slot == NoSlot)
    return;
  SSlot &e = entry(slot);
  if (used(e))
    e.Mark = mark;
}
