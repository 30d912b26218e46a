#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace MatrixAST {
class CNode;
} // namespace MatrixAST

// A set of nodes with a mark each. A node's entry sits at its id in a flat
// table: a walk meets nodes roughly in the order they were made, so it reads
// the table almost in sequence, where hashed addresses would miss the cache
// at nearly every node of a large unit. A node whose id is taken by another
// node, or is not positive, goes to a hashed table of addresses. The id
// table comes in pages, made (zeroed by the system, so untouched parts cost
// nothing) the first time an id in their range is inserted: it grows without
// copying what it holds. Emptying the set is free, so one set serves run
// after run.
class CNodeAddressSet {
public:
  // False when the node was in the set already.
  bool insert(const MatrixAST::CNode *node);
  // As insert; slot is then the node's entry, valid until a table grows
  // (rehashes() changes).
  bool insert(const MatrixAST::CNode *node, size_t &slot);
  void setMarkAt(size_t slot, bool mark) { entry(slot).Mark = mark; }
  // The entry of a node in the set.
  size_t slotOf(const MatrixAST::CNode *node) const;
  uint32_t rehashes() const { return Rehashes; }
  bool contains(const MatrixAST::CNode *node) const;
  void clear();
  // The mark of an entry; a node not in the set is unmarked.
  bool marked(const MatrixAST::CNode *node) const;
  void setMark(const MatrixAST::CNode *node, bool mark);
  size_t size() const { return Count; }
  // Empty, with no table left.
  void release();

private:
  // A slot of another generation is empty.
  struct SSlot {
    const MatrixAST::CNode *Node = nullptr;
    uint32_t Generation = 0;
    bool Mark = false;
  };
  // Slots of the hashed table carry this bit.
  static constexpr size_t HashedSlot = size_t(1) << (sizeof(size_t) * 8 - 1);
  // No slot: the hashed table is empty.
  static constexpr size_t NoSlot = ~size_t(0);
  // Ids from here on go to the hashed table, which bounds the id table of a
  // very long compilation.
  static constexpr int32_t MaxTableId = 1 << 22;
  static constexpr unsigned PageBits = 15;
  static constexpr size_t PageMask = (size_t(1) << PageBits) - 1;
  struct SFreePage {
    void operator()(SSlot *p) const;
  };
  // A zeroed page of the id table.
  static SSlot *newPage();
  // The id table: the page of id i is ById[i >> PageBits], null until used.
  std::vector<std::unique_ptr<SSlot[], SFreePage>> ById;
  std::vector<SSlot> Slots;
  size_t Count = 0;
  size_t HashedCount = 0;
  uint32_t Generation = 1;
  uint32_t Rehashes = 0;

  bool used(const SSlot &e) const { return e.Generation == Generation; }
  SSlot &entry(size_t slot) {
    return slot & HashedSlot ? Slots[slot & ~HashedSlot] : ById[slot >> PageBits][slot & PageMask];
  }
  // The page that holds the id's entry, or null.
  const SSlot *idPage(int32_t id) const {
    const size_t page = size_t(id) >> PageBits;
    return page < ById.size() ? ById[page].get() : nullptr;
  }
  // The slot that holds the node, or an empty one for it; NoSlot when it
  // has none yet.
  size_t find(const MatrixAST::CNode *node) const;
  size_t findHashed(const MatrixAST::CNode *node) const;
  void rehash(size_t slots);
};
