/*
 * Files records under integer keys and finds the one with the smallest key. A hash table maps each
 * key to its record, while bitmaps, grouped by the key's high bits, keep the order. assign and
 * take update both together; first reads the bitmaps for the key, then the table for its record.
 */
#include "CodeGen/Propagation/PassSCC_ReadyQueue.h"

#include <algorithm>

#include "CodeGen/Basic/Assert.h"

namespace SCC {

// Inline: one of each on every filing and taking out.
inline void CReadyQueue::SGroup::set(uint32_t low) {
  // Marks the bit, its word in Words and its page in Used; a low of 130 is bit 2 of word 2.
  const size_t p = low >> PageBits;
  if (p >= Pages.size() || !Pages[p])
    makePage(p);
  const unsigned w = (low >> 6) & 63;
  Pages[p][w] |= uint64_t(1) << (low & 63);
  Words[p] |= uint64_t(1) << w;
  Used[p / 64] |= uint64_t(1) << (p % 64);
}

inline void CReadyQueue::SGroup::clear(uint32_t low) {
  const size_t p = low >> PageBits;
  const unsigned w = (low >> 6) & 63;
  uint64_t &word = Pages[p][w];
  word &= ~(uint64_t(1) << (low & 63));
  // An upper bit is cleared only when all below it is zero, as lowest follows upper bits
  // unchecked.
  if (word)
    return;
  Words[p] &= ~(uint64_t(1) << w);
  if (Words[p])
    return;
  Used[p / 64] &= ~(uint64_t(1) << (p % 64));
}

void CReadyQueue::assign(key_t k, CNodeInfo *record) {
  QTV_ASSERT(k != NoKey);
  // Must come before the slot lookup, as growing moves the slots. With 64 slots the 33rd key
  // doubles them, so searches meet a gap.
  if ((Count + 1) * 2 > Slots.size())
    grow();
  SSlot &s = Slots[slotOf(k)];
  s.Record = record;
  // A key already filed only changes its record; bits and counts stand.
  if (s.Key == k)
    return;
  s.Key = k;
  ++Count;
  SGroup &g = *group(k >> LowBits, true);
  if (g.Count++ == 0)
    --EmptyGroups;
  g.set(uint32_t(k & ((key_t(1) << LowBits) - 1)));
}

CNodeInfo *CReadyQueue::take(key_t k) {
  const size_t i = slotOf(k);
  if (Slots.empty() || Slots[i].Key != k)
    return nullptr;
  CNodeInfo *record = Slots[i].Record;
  erase(i);
  if (Count == 0 && Slots.size() > ReleaseSlots) {
    // The list swelled (a function's records made) and is done: its
    // storage goes back rather than stay through the phase's peak.
    std::vector<SSlot>().swap(Slots);
    Shift = 64;
    Groups.clear();
    EmptyGroups = 0;
    LastGroup = 0;
    return record;
  }
  SGroup &g = *group(k >> LowBits, false);
  g.clear(uint32_t(k & ((key_t(1) << LowBits) - 1)));
  // The fifth empty group starts the sweep, which moves groups, so g is stale afterwards.
  if (--g.Count == 0 && ++EmptyGroups > 4)
    dropEmptyGroups();
  return record;
}

CNodeInfo *CReadyQueue::first() const {
  // Groups are sorted by High, so the first non-empty one holds the smallest key.
  for (const SGroup &g : Groups)
    if (g.Count)
      return find(g.High << LowBits | g.lowest());
  return nullptr;
}

void CReadyQueue::grow() {
  std::vector<SSlot> old = std::move(Slots);
  const size_t size = old.empty() ? 64 : old.size() * 2;
  Slots.assign(size, SSlot());
  Shift = 64 - unsigned(__builtin_ctzll(size));
  for (const SSlot &s : old)
    if (s.Key != NoKey)
      Slots[slotOf(s.Key)] = s;
}

void CReadyQueue::erase(size_t i) {
  // Backward shift: a later key of the same run whose search passes the
  // freed slot moves into it, so no search stops early at a gap.
  const size_t mask = Slots.size() - 1;
  for (size_t j = (i + 1) & mask; Slots[j].Key != NoKey; j = (j + 1) & mask) {
    const size_t h = home(Slots[j].Key);
    // With 64 slots and slot 62 freed, a key in slot 0 moves if its home is 62 (2 >= 2) but stays
    // if it is 63 (1 < 2).
    if (((j - h) & mask) >= ((j - i) & mask)) {
      Slots[i] = Slots[j];
      i = j;
    }
  }
  Slots[i] = SSlot();
  --Count;
}

CReadyQueue::SGroup *CReadyQueue::findGroup(key_t high, bool make) {
  auto it = std::lower_bound(Groups.begin(), Groups.end(), high,
                             [](const SGroup &g, key_t h) { return g.High < h; });
  if (it == Groups.end() || it->High != high) {
    if (!make)
      return nullptr;
    it = Groups.insert(it, SGroup());
    it->High = high;
    // Counted empty until its first key.
    ++EmptyGroups;
  }
  LastGroup = size_t(it - Groups.begin());
  return &*it;
}

void CReadyQueue::dropEmptyGroups() {
  Groups.erase(
      std::remove_if(Groups.begin(), Groups.end(), [](const SGroup &g) { return g.Count == 0; }),
      Groups.end());
  EmptyGroups = 0;
  LastGroup = 0;
}

// The group must hold a key, or the scan of Used runs past its end.
uint32_t CReadyQueue::SGroup::lowest() const {
  size_t i = 0;
  while (!Used[i])
    ++i;
  const size_t p = i * 64 + size_t(__builtin_ctzll(Used[i]));
  const unsigned w = unsigned(__builtin_ctzll(Words[p]));
  const unsigned b = unsigned(__builtin_ctzll(Pages[p][w]));
  return uint32_t(p << PageBits | w << 6 | b);
}

void CReadyQueue::SGroup::makePage(size_t p) {
  if (p >= Pages.size()) {
    Pages.resize(p + 1);
    Words.resize(p + 1);
    Used.resize(p / 64 + 1);
  }
  Pages[p] = std::make_unique<uint64_t[]>(64);
}

} // namespace SCC
