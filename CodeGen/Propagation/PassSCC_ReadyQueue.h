// The propagation's worklist store: records by a 64-bit key, the one under
// the smallest key first, one record per key (filing a key again replaces
// its record). Records come and go on nearly every step, and an ordered
// tree (or a heap) spends a search of its depth on each. Here a key's
// record sits in an open-addressing table, and its order in a bit set: the
// key's bits above the low 31 pick a group (the worklist's priority and
// context: a few), and within the group the low bits are one bit in pages
// of 4096, with one summary bit per non-empty word and per non-empty page.
// Filing and taking out set or clear a bit or three; the smallest key is
// found by three bit scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace SCC {

class CNodeInfo;

class CReadyQueue {
public:
  using key_t = uint64_t;
  // Not a key: marks the table's empty slots.
  static constexpr key_t NoKey = ~key_t(0);

  // Files the record under k, replacing the one held there.
  void assign(key_t k, CNodeInfo *record);
  // Takes out the record under k; the record, or null when none was held.
  CNodeInfo *take(key_t k);
  CNodeInfo *find(key_t k) const {
    if (Slots.empty())
      return nullptr;
    const SSlot &s = Slots[slotOf(k)];
    return s.Key == k ? s.Record : nullptr;
  }
  // The record under the smallest key, or null.
  CNodeInfo *first() const;
  size_t size() const { return Count; }
  bool empty() const { return Count == 0; }

private:
  struct SSlot {
    key_t Key = NoKey;
    CNodeInfo *Record = nullptr;
  };
  // A power of two, at most half full; empty until the first key, and
  // again once the last key of a table larger than ReleaseSlots is taken
  // out (a small one stays: the list empties and fills on many steps).
  std::vector<SSlot> Slots;
  static constexpr size_t ReleaseSlots = 1024;
  unsigned Shift = 64;
  size_t Count = 0;

  static constexpr unsigned LowBits = 31;
  static constexpr unsigned PageBits = 12;
  struct SGroup {
    key_t High = 0;
    size_t Count = 0;
    // Page p holds the low keys p * 4096 ... as 64 words, made on first use.
    std::vector<std::unique_ptr<uint64_t[]>> Pages;
    // Bit w of Words[p]: word w of page p is not zero.
    std::vector<uint64_t> Words;
    // Bit p % 64 of Used[p / 64]: page p is not empty.
    std::vector<uint64_t> Used;

    void set(uint32_t low);
    void clear(uint32_t low);
    uint32_t lowest() const;
    // Makes page p and the summaries that reach it.
    void makePage(size_t p);
  };
  // By High, rising. Emptied groups stay for the next key until a few are
  // empty, so that a group that empties on every step keeps its pages.
  std::vector<SGroup> Groups;
  size_t EmptyGroups = 0;
  // The group last filed into or taken from: keys come mostly from one.
  size_t LastGroup = 0;

  size_t home(key_t k) const { return size_t((k * 0x9E3779B97F4A7C15ull) >> Shift); }
  // The slot holding k, or the empty slot where a search for it ends.
  size_t slotOf(key_t k) const {
    if (Slots.empty())
      return 0;
    const size_t mask = Slots.size() - 1;
    size_t i = home(k) & mask;
    while (Slots[i].Key != k && Slots[i].Key != NoKey)
      i = (i + 1) & mask;
    return i;
  }
  void grow();
  void erase(size_t i);
  // The group of the high bits, made when `make` and there is none; else
  // null.
  SGroup *group(key_t high, bool make) {
    if (LastGroup < Groups.size() && Groups[LastGroup].High == high)
      return &Groups[LastGroup];
    return findGroup(high, make);
  }
  SGroup *findGroup(key_t high, bool make);
  void dropEmptyGroups();
};

} // namespace SCC
