// The records of one propagation context, by node id. The whole program's
// context holds a record for most nodes of the unit and is read on every
// lattice access: it keeps them in slots indexed by id, two loads per
// lookup and a walk in id order over adjacent slots. The slots come in pages
// made when an id first falls into them: the table is never copied as it
// grows, and ranges of ids without records cost no memory. The contexts of
// pre-executed loop iterations hold a few nodes spread over the whole id
// range: they keep an ordered map.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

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

    reference operator*() const { return Table->Dense ? Table->at(Index) : MapIt->second; }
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

    void skip() {
      const size_t end = Table->capacity();
      while (Index < end) {
        const value_type *page = Table->Pages[Index >> PageBits].get();
        if (!page) {
          Index = ((Index >> PageBits) + 1) << PageBits;
          continue;
        }
        if (page[Index & PageMask])
          return;
        ++Index;
      }
    }
  };

  explicit CRecordTable(bool dense = false) : Dense(dense) {}
  CRecordTable(CRecordTable &&) = default;
  CRecordTable &operator=(CRecordTable &&) = default;
  ~CRecordTable() { clear(); }

  CNodeInfo *find(int id) const {
    if (Dense) {
      const value_type *s = denseSlot(id);
      return s ? s->get() : nullptr;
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
  static constexpr size_t PageBits = 12;
  static constexpr size_t PageMask = (size_t(1) << PageBits) - 1;

  bool Dense;
  size_t Count = 0;
  std::vector<std::unique_ptr<value_type[]>> Pages;
  map_t Map;

  size_t capacity() const { return Pages.size() << PageBits; }
  // The slot of an index below capacity() whose page exists.
  const value_type &at(size_t index) const { return Pages[index >> PageBits][index & PageMask]; }
  // The slot of an id, or null where no page holds it.
  const value_type *denseSlot(int id) const {
    if (id < 0 || size_t(id) >= capacity())
      return nullptr;
    const value_type *page = Pages[size_t(id) >> PageBits].get();
    return page ? &page[size_t(id) & PageMask] : nullptr;
  }
  value_type &slot(int id);
};

} // namespace SCC
