// The records of one propagation context, by node id. The whole program's
// context holds a record for most nodes of the unit and is read on every
// lattice access: it keeps them in slots indexed by id, and a walk in id
// order goes over adjacent slots. The slots come in pages made when an id
// first falls into them: the table is never copied as it grows, and ranges
// of ids without records cost no memory. A slot is the 4-byte place of its
// record in one dense store, not the record's 16-byte handle: the ids with
// records are spread thinly (a fifth of a page's ids), so the pages would
// otherwise cost several times the handles themselves. The contexts of
// pre-executed loop iterations hold a few nodes spread over the whole id
// range: they keep an ordered map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "CodeGen/Propagation/PassSCC_RecordArena.h"

namespace SCC {

class CNodeInfo;

class CRecordTable {
  using map_t = std::map<int, std::shared_ptr<CNodeInfo>>;

public:
  using value_type = std::shared_ptr<CNodeInfo>;

  // Visits the records in increasing id order.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CRecordTable::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type *;
    using reference = const value_type &;

    reference operator*() const {
      return Table->Dense ? Table->stored(Table->at(Index)) : MapIt->second;
    }
    pointer operator->() const { return &**this; }
    const_iterator &operator++() {
      if (Table->Dense) {
        ++Index;
        skip();
      } else {
        ++MapIt;
      }
      return *this;
    }
    bool operator==(const const_iterator &o) const {
      return Table->Dense ? Index == o.Index : MapIt == o.MapIt;
    }
    bool operator!=(const const_iterator &o) const { return !(*this == o); }

  private:
    friend class CRecordTable;
    const CRecordTable *Table = nullptr;
    size_t Index = 0;
    map_t::const_iterator MapIt;

    // Four slots in five are empty: they are passed within their page, which
    // is looked up once, not once per slot.
    void skip() {
      const size_t end = Table->capacity();
      while (Index < end) {
        const uint32_t *page = Table->Pages[Index >> PageBits].get();
        const size_t first = Index & ~PageMask;
        if (page) {
          size_t i = Index & PageMask;
          while (i <= PageMask && !page[i])
            ++i;
          if (i <= PageMask) {
            Index = first | i;
            return;
          }
        }
        Index = first + PageMask + 1;
      }
    }
  };

  explicit CRecordTable(bool dense = false) : Dense(dense) {}
  CRecordTable(CRecordTable &&o) noexcept;
  CRecordTable &operator=(CRecordTable &&o) noexcept;
  ~CRecordTable();

  // A new record from the table's arena, not yet filed.
  template <class T> std::shared_ptr<T> make() {
    if (!Arena)
      Arena = CRecordArena::make();
    return std::allocate_shared<T>(TRecordAllocator<T>(Arena));
  }

  CNodeInfo *find(int id) const {
    if (Dense) {
      const uint32_t *s = denseSlot(id);
      return s && *s ? stored(*s).get() : nullptr;
    }
    auto it = Map.find(id);
    return it == Map.end() ? nullptr : it->second.get();
  }
  const value_type *findShared(int id) const;
  size_t count(int id) const { return find(id) ? 1 : 0; }
  // Stores the record under the id, replacing one held there.
  void assign(int id, value_type record);
  // Stores the record unless one is held under the id; false then.
  bool insert(int id, value_type record);
  size_t erase(int id);
  void clear();
  size_t size() const { return Dense ? Count : Map.size(); }
  bool empty() const { return size() == 0; }

  const_iterator begin() const;
  const_iterator end() const;

private:
  static constexpr size_t PageBits = 10;
  static constexpr size_t PageMask = (size_t(1) << PageBits) - 1;

  bool Dense;
  size_t Count = 0;
  static constexpr size_t StoreBits = 10;
  static constexpr size_t StoreMask = (size_t(1) << StoreBits) - 1;

  // Slot values: 0 for none, else one more than the record's place in the
  // store. The store comes in blocks: the records stay where they are as
  // it grows, and the references handed out stay valid.
  std::vector<std::unique_ptr<uint32_t[]>> Pages;
  std::vector<std::unique_ptr<value_type[]>> Store;
  uint32_t StoreSize = 0;
  // Places in the store freed by erase, taken again first.
  std::vector<uint32_t> FreePlaces;
  map_t Map;
  // Held by the table and by every record made from it.
  CRecordArena *Arena = nullptr;

  size_t capacity() const { return Pages.size() << PageBits; }
  // The slot of an index below capacity() whose page exists.
  uint32_t at(size_t index) const { return Pages[index >> PageBits][index & PageMask]; }
  // The slot of an id, or null where no page holds it.
  const uint32_t *denseSlot(int id) const {
    if (id < 0 || size_t(id) >= capacity())
      return nullptr;
    const uint32_t *page = Pages[size_t(id) >> PageBits].get();
    return page ? &page[size_t(id) & PageMask] : nullptr;
  }
  // The record of a non-zero slot value.
  const value_type &stored(uint32_t s) const {
    return Store[(s - 1) >> StoreBits][(s - 1) & StoreMask];
  }
  value_type &stored(uint32_t s) { return Store[(s - 1) >> StoreBits][(s - 1) & StoreMask]; }
  uint32_t &slot(int id);
  // Files the record under the empty slot s.
  void place(uint32_t &s, value_type record);
  // Empties the slot s, which holds a record.
  void release(uint32_t &s);
};

} // namespace SCC
