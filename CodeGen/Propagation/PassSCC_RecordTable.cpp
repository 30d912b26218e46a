#include "CodeGen/Propagation/PassSCC_RecordTable.h"

#include "CodeGen/Basic/Assert.h"

namespace SCC {

const CRecordTable::value_type *CRecordTable::findShared(int id) const {
  if (Dense) {
    const value_type *s = denseSlot(id);
    return s && *s ? s : nullptr;
  }
  auto it = Map.find(id);
  return it == Map.end() ? nullptr : &it->second;
}

CRecordTable::value_type &CRecordTable::slot(int id) {
  QTV_ASSERT(id >= 0);
  const size_t page = size_t(id) >> PageBits;
  if (page >= Pages.size())
    Pages.resize(page + 1);
  if (!Pages[page])
    Pages[page].reset(new value_type[PageMask + 1]);
  return Pages[page][size_t(id) & PageMask];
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
  value_type *s = const_cast<value_type *>(denseSlot(id));
  if (!s || !*s)
    return 0;
  s->reset();
  --Count;
  return 1;
}

void CRecordTable::clear() {
  Map.clear();
  // Records go in id order: freeing one may free nodes others still name.
  for (auto &page : Pages) {
    if (!page)
      continue;
    for (size_t i = 0; i <= PageMask; ++i)
      page[i].reset();
    page.reset();
  }
  Pages.clear();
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
  it.Index = capacity();
  it.MapIt = Map.end();
  return it;
}

} // namespace SCC
