// Records by key in one vector, for data that the passes file many times
// over (once per instance of a function, mostly in order) and the pages
// read once in order: filing is an append, and the first read after an
// out-of-order filing sorts them, the record filed last for a key kept.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

template <class K, class V> class TKeyedRecords {
public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  TKeyedRecords() = default;
  // A copy holds the records of its source under a stamp of its own; a
  // move leaves its source empty, under a new stamp as well.
  TKeyedRecords(const TKeyedRecords &o) { assignFrom(o); }
  TKeyedRecords(TKeyedRecords &&o) noexcept { takeFrom(o); }
  TKeyedRecords &operator=(const TKeyedRecords &o) {
    if (this != &o) {
      assignFrom(o);
      restamp();
    }
    return *this;
  }
  TKeyedRecords &operator=(TKeyedRecords &&o) noexcept {
    if (this != &o) {
      takeFrom(o);
      restamp();
    }
    return *this;
  }

  // What tells the records apart from those of another time or another
  // container: the stamp changes with every filing (add, operator[]) and
  // every assignment, and is never that of other records. A reader that
  // keeps what it made of the records checks the stamp instead of reading
  // them all again.
  std::pair<uint64_t, uint64_t> stamp() const { return {m_Owner, m_Changes}; }

  // Replaces the record of key, if there is one.
  void add(const K &key, V value) {
    ++m_Changes;
    if (!m_Records.empty() && !(m_Records.back().first < key)) {
      // A walk files a key again or one a step or two back: while sorted,
      // the record takes its place among the last few, or the place a
      // search finds, so reads need no sort at all.
      if (m_Sorted && (placeNear(key, value) || placeFiled(key, value)))
        return;
      if (m_Sorted)
        m_Settled = m_Records.size();
      m_Sorted = false;
    }
    m_Records.emplace_back(key, std::move(value));
    // Filed again and again, the records are merged once they double, so
    // they take at most about twice the room of the distinct keys.
    if (!m_Sorted && m_Records.size() > 2 * m_Settled + 1024)
      settle();
  }
  // Room for that many records in all.
  void reserve(size_t records) { m_Records.reserve(records); }
  // Gives back the room reserved beyond the records kept, for records that
  // stay until the end while much else is made.
  void shrinkToFit() {
    settle();
    m_Records.shrink_to_fit();
  }
  size_t capacity() const { return m_Records.capacity(); }
  // The record of key, made when missing; the stamp counts it as changed.
  V &operator[](const K &key) {
    ++m_Changes;
    settle();
    auto it = lowerBound(key);
    if (it == m_Records.end() || key < it->first)
      it = m_Records.emplace(it, key, V());
    return it->second;
  }
  size_t size() const {
    settle();
    return m_Records.size();
  }
  bool empty() const { return m_Records.empty(); }
  const_iterator begin() const {
    settle();
    return m_Records.begin();
  }
  const_iterator end() const { return m_Records.end(); }
  // The record of key; throws std::out_of_range when there is none.
  const V &at(const K &key) const {
    settle();
    auto it = lowerBound(key);
    if (it == m_Records.end() || key < it->first)
      throw std::out_of_range("TKeyedRecords::at");
    return it->second;
  }

private:
  static uint64_t nextOwner() noexcept {
    static std::atomic<uint64_t> owners{0};
    return owners.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  void assignFrom(const TKeyedRecords &o) {
    m_Records = o.m_Records;
    m_Settled = o.m_Settled;
    m_Sorted = o.m_Sorted;
    m_Hint = o.m_Hint;
  }
  void takeFrom(TKeyedRecords &o) noexcept {
    m_Records = std::move(o.m_Records);
    m_Settled = o.m_Settled;
    m_Sorted = o.m_Sorted;
    m_Hint = o.m_Hint;
    o.m_Records.clear();
    o.m_Settled = o.m_Hint = 0;
    o.m_Sorted = true;
    o.restamp();
  }
  void restamp() noexcept {
    m_Owner = nextOwner();
    m_Changes = 0;
  }

  // How far back from the end a record is placed without a sort.
  static constexpr size_t NearWindow = 8;
  // How far back from the end a new key is inserted after a search.
  static constexpr size_t InsertWindow = 64;

  // Files a record whose key is not above the last one into the sorted
  // records, when its place lies among the last NearWindow of them: it
  // replaces the record of an equal key or is inserted before the first
  // greater one. False, nothing changed, for a place further back.
  bool placeNear(const K &key, V &value) {
    const size_t n = m_Records.size();
    const size_t low = n > NearWindow ? n - NearWindow : 0;
    // A key further back (a walk filing its keys again) is told by one
    // comparison.
    if (low > 0 && !(m_Records[low - 1].first < key))
      return false;
    size_t at = n - 1; // the first record not below key, from the back
    while (at > low && !(m_Records[at - 1].first < key))
      --at;
    if (!(key < m_Records[at].first)) {
      m_Records[at].second = std::move(value);
      return true;
    }
    m_Records.emplace(m_Records.begin() + std::ptrdiff_t(at), key, std::move(value));
    return true;
  }

  // Files a record among the sorted ones by a search: the record of an
  // equal key takes the value, and a new key is inserted when its place
  // lies among the last InsertWindow records. A walk that files its keys
  // again (every pass that updates them) finds each in place, and the
  // root of a statement filed after its parts goes a few places back, so
  // the records neither grow nor need a sort. The search goes on from the
  // key filed last, in steps that double. False, nothing changed, for a
  // new key further back.
  bool placeFiled(const K &key, V &value) {
    const size_t n = m_Records.size();
    size_t low = 0, high = n;
    if (m_Hint < n) {
      if (m_Records[m_Hint].first < key)
        low = m_Hint + 1;
      else
        high = m_Hint + 1;
    }
    if (low > 0)
      for (size_t step = 1; low + step < high; step *= 2) {
        if (!(m_Records[low + step - 1].first < key)) {
          high = low + step;
          break;
        }
        low += step;
      }
    auto it = std::lower_bound(m_Records.begin() + std::ptrdiff_t(low),
                               m_Records.begin() + std::ptrdiff_t(high), key,
                               [](const value_type &a, const K &k) { return a.first < k; });
    const size_t at = size_t(it - m_Records.begin());
    if (at < n && !(key < it->first)) {
      it->second = std::move(value);
    } else {
      if (n - at > InsertWindow)
        return false;
      m_Records.emplace(it, key, std::move(value));
    }
    m_Hint = at + 1;
    return true;
  }

  typename std::vector<value_type>::iterator lowerBound(const K &key) const {
    return std::lower_bound(m_Records.begin(), m_Records.end(), key,
                            [](const value_type &a, const K &k) { return a.first < k; });
  }

  // The order is sorted as indices and then applied as a permutation: a
  // stable sort of large records themselves would take half their room
  // again in fresh memory, at the first read, when the report holds most.
  void settle() const {
    if (m_Sorted)
      return;
    const size_t n = m_Records.size();
    if (n >= UINT32_MAX)
      throw std::length_error("TKeyedRecords: more than 4 G records");
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
      order[i] = uint32_t(i);
    auto keyOf = [&](uint32_t i) -> const K & { return m_Records[i].first; };
    auto byKey = [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); };
    // The records of the last settle lie sorted before the ones filed since:
    // only those are sorted, then merged behind them (a merge keeps the
    // earlier filed first among equal keys, as the sort does).
    const auto settled = order.begin() + std::ptrdiff_t(std::min(m_Settled, n));
    std::stable_sort(settled, order.end(), byKey);
    std::inplace_merge(order.begin(), settled, order.end(), byKey);
    // Of the records of one key the one filed last stays.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      if (kept && !(keyOf(order[kept - 1]) < keyOf(order[i])))
        order[kept - 1] = order[i];
      else
        order[kept++] = order[i];
    }
    // The dropped ones go behind the kept ones, so that order is a
    // permutation: the record at j becomes the one at order[j].
    std::vector<bool> used(n);
    for (size_t j = 0; j < kept; ++j)
      used[order[j]] = true;
    for (size_t i = 0, j = kept; i < n; ++i)
      if (!used[i])
        order[j++] = uint32_t(i);
    for (size_t start = 0; start < n; ++start) {
      if (order[start] == start)
        continue;
      value_type held = std::move(m_Records[start]);
      size_t j = start;
      for (;;) {
        const size_t from = order[j];
        order[j] = uint32_t(j);
        if (from == start) {
          m_Records[j] = std::move(held);
          break;
        }
        m_Records[j] = std::move(m_Records[from]);
        j = from;
      }
    }
    m_Records.resize(kept);
    m_Settled = kept;
    m_Sorted = true;
  }

  mutable std::vector<value_type> m_Records;
  mutable size_t m_Settled = 0;
  mutable bool m_Sorted = true;
  // Where placeFiled's next search begins: past the key it filed last.
  size_t m_Hint = 0;
  // The stamp: the container's own number and its filings since it got it.
  uint64_t m_Owner = nextOwner();
  uint64_t m_Changes = 0;
};
