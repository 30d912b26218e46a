// The records of one propagation context, by node id. The whole program's
// context holds a record for most nodes of the unit and is read on every
// lattice access: it keeps them in a vector indexed by id, one load per
// lookup and a walk in id order over adjacent slots. The contexts of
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

    reference operator*() const { return Table->Dense ? Table->Slots[Index] : MapIt->second; }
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
      while (Index < Table->Slots.size() && !Table->Slots[Index])
        ++Index;
    }
  };

  explicit CRecordTable(bool dense = false) : Dense(dense) {}

  CNodeInfo *find(int id) const {
    if (Dense)
      return id >= 0 && size_t(id) < Slots.size() ? Slots[size_t(id)].get() : nullptr;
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
  bool Dense;
  size_t Count = 0;
  std::vector<value_type> Slots;
  map_t Map;

  value_type &slot(int id);
};

} // namespace SCC
