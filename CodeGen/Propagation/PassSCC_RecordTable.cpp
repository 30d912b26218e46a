#include "CodeGen/Propagation/PassSCC_RecordTable.h"

#include "CodeGen/Basic/Assert.h"

namespace SCC {

const CRecordTable::value_type *CRecordTable::findShared(int id) const {
  if (Dense) {
    if (id < 0 || size_t(id) >= Slots.size() || !Slots[size_t(id)])
      return nullptr;
    return &Slots[size_t(id)];
  }
  auto it = Map.find(id);
  return it == Map.end() ? nullptr : &it->second;
}

CRecordTable::value_type &CRecordTable::slot(int id) {
  QTV_ASSERT(id >= 0);
  if (size_t(id) >= Slots.size()) {
    // Ids grow as nodes are made: room for the next ones in one step.
    size_t n = Slots.size() < 1024 ? 1024 : Slots.size();
    while (n <= size_t(id))
      n += n / 2;
    Slots.resize(n);
  }
  return Slots[size_t(id)];
}

void CRecordTable::assign(int id, value_type record) {
  if (!Dense) {
    Map[id] = std::move(record);
    return;
  }
  value_type &s = slot(id);
  if (!s && record)
    ++Count;
  else if (s && !record)
    --Count;
  s = std::move(record);
}

bool CRecordTable::insert(int id, value_type record) {
  if (!Dense)
    return Map.emplace(id, std::move(record)).second;
  value_type &s = slot(id);
  if (s)
    return false;
  if (record)
    ++Count;
  s = std::move(record);
  return true;
}

size_t CRecordTable::erase(int id) {
  if (!Dense)
    return Map.erase(id);
  if (id < 0 || size_t(id) >= Slots.size() || !Slots[size_t(id)])
    return 0;
  Slots[size_t(id)].reset();
  --Count;
  return 1;
}

void CRecordTable::clear() {
  Map.clear();
  Slots.clear();
  Count = 0;
}

CRecordTable::const_iterator CRecordTable::begin() const {
  const_iterator it;
  it.Table = this;
  if (Dense)
    it.skip();
  else
    it.MapIt = Map.begin();
  return it;
}

CRecordTable::const_iterator CRecordTable::end() const {
  const_iterator it;
  it.Table = this;
  it.Index = Slots.size();
  it.MapIt = Map.end();
  return it;
}

} // namespace SCC
