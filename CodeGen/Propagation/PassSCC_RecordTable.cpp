/*
 * Keeps records by id in the form Dense selects: an ordered map, or pages of slots that name
 * places in a block store. In the dense form, assign and insert reach a slot through slot(), which
 * makes its page, and fill it through place(). release() empties a slot and queues its place,
 * which the next place() takes before extending the store.
 */
#include "CodeGen/Propagation/PassSCC_RecordTable.h"

#include "CodeGen/Basic/Assert.h"

namespace SCC {

CRecordTable::CRecordTable(CRecordTable &&o) noexcept
    : Dense(o.Dense), Count(std::exchange(o.Count, 0)), Pages(std::move(o.Pages)),
      Store(std::move(o.Store)), StoreSize(std::exchange(o.StoreSize, 0)),
      FreePlaces(std::move(o.FreePlaces)), Map(std::move(o.Map)),
      Arena(std::exchange(o.Arena, nullptr)) {}

CRecordTable &CRecordTable::operator=(CRecordTable &&o) noexcept {
  if (this == &o)
    return *this;
  // Needs the old Pages and Store to reach the records, so it runs before they are replaced.
  clear();
  Dense = o.Dense;
  Count = std::exchange(o.Count, 0);
  Pages = std::move(o.Pages);
  Store = std::move(o.Store);
  StoreSize = std::exchange(o.StoreSize, 0);
  FreePlaces = std::move(o.FreePlaces);
  Map = std::move(o.Map);
  if (Arena)
    Arena->drop();
  Arena = std::exchange(o.Arena, nullptr);
  return *this;
}

CRecordTable::~CRecordTable() {
  clear();
  if (Arena)
    Arena->drop();
}

const CRecordTable::value_type *CRecordTable::findShared(int id) const {
  if (Dense) {
    const uint32_t *s = denseSlot(id);
    return s && *s ? &stored(*s) : nullptr;
  }
  auto it = Map.find(id);
  return it == Map.end() ? nullptr : &it->second;
}

uint32_t &CRecordTable::slot(int id) {
  QTV_ASSERT(id >= 0);
  const size_t page = size_t(id) >> PageBits;
  if (page >= Pages.size())
    Pages.resize(page + 1);
  if (!Pages[page])
    Pages[page].reset(new uint32_t[PageMask + 1]());
  return Pages[page][size_t(id) & PageMask];
}

void CRecordTable::place(uint32_t &s, value_type record) {
  if (FreePlaces.empty()) {
    // A full last block, or none yet, calls for another. With 1024 places used, the next record
    // opens block 1 and gets slot value 1025, which stored() maps to entry 0 of that block.
    if ((StoreSize & StoreMask) == 0)
      Store.emplace_back(new value_type[StoreMask + 1]);
    s = ++StoreSize;
  } else {
    s = FreePlaces.back() + 1;
    FreePlaces.pop_back();
  }
  stored(s) = std::move(record);
  ++Count;
}

void CRecordTable::release(uint32_t &s) {
  value_type &r = stored(s);
  FreePlaces.push_back(s - 1);
  s = 0;
  --Count;
  // Reset last, so that slot and count are already settled if the record's destructor reaches this
  // table.
  r.reset();
}

void CRecordTable::assign(int id, value_type record) {
  if (!Dense) {
    Map[id] = std::move(record);
    return;
  }
  uint32_t &s = slot(id);
  if (s && record) {
    stored(s) = std::move(record);
    return;
  }
  // A null record takes out the one held; on an empty slot it stores nothing.
  if (s)
    release(s);
  else if (record)
    place(s, std::move(record));
}

bool CRecordTable::insert(int id, value_type record) {
  if (!Dense)
    return Map.emplace(id, std::move(record)).second;
  uint32_t &s = slot(id);
  if (s)
    return false;
  if (record)
    place(s, std::move(record));
  // True for a null record too, though the slot stays empty.
  return true;
}

size_t CRecordTable::erase(int id) {
  if (!Dense)
    return Map.erase(id);
  uint32_t *s = const_cast<uint32_t *>(denseSlot(id));
  if (!s || !*s)
    return 0;
  release(*s);
  return 1;
}

void CRecordTable::clear() {
  Map.clear();
  // Records go in id order: freeing one may free nodes others still name.
  for (auto &page : Pages) {
    if (!page)
      continue;
    for (size_t i = 0; i <= PageMask; ++i)
      if (page[i])
        stored(page[i]).reset();
    page.reset();
  }
  Pages.clear();
  Store.clear();
  StoreSize = 0;
  FreePlaces.clear();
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
  // Equals the index where skip() stops when no records are left, as it advances by whole pages:
  // 2048 with two pages.
  it.Index = capacity();
  it.MapIt = Map.end();
  return it;
}

} // namespace SCC
