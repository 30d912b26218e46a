// Records by key in one vector, for data that the passes file many times
// over (once per instance of a function, mostly in order) and the pages
// read once in order: filing is an append, and the first read after an
// out-of-order filing sorts them, the record filed last for a key kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

template <class K, class V> class TKeyedRecords {
public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Replaces the record of key, if there is one.
  void add(const K &key, const V &value) {
    if (!m_Records.empty() && !(m_Records.back().first < key))
      m_Sorted = false;
    m_Records.emplace_back(key, value);
    // Filed again and again, the records are merged once they double, so
    // they take at most about twice the room of the distinct keys.
    if (!m_Sorted && m_Records.size() > 2 * m_Settled + 1024)
      settle();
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
    auto it = std::lower_bound(m_Records.begin(), m_Records.end(), key,
                               [](const value_type &a, const K &k) { return a.first < k; });
    if (it == m_Records.end() || key < it->first)
      throw std::out_of_range("TKeyedRecords::at");
    return it->second;
  }

private:
  void settle() const {
    if (m_Sorted)
      return;
    std::stable_sort(m_Records.begin(), m_Records.end(),
                     [](const value_type &a, const value_type &b) { return a.first < b.first; });
    // Of the records of one key the one filed last stays.
    size_t kept = 0;
    for (size_t i = 0; i < m_Records.size(); ++i) {
      if (kept && !(m_Records[kept - 1].first < m_Records[i].first))
        m_Records[kept - 1] = std::move(m_Records[i]);
      else if (kept++ != i)
        m_Records[kept - 1] = std::move(m_Records[i]);
    }
    m_Records.resize(kept);
    m_Settled = kept;
    m_Sorted = true;
  }

  mutable std::vector<value_type> m_Records;
  mutable size_t m_Settled = 0;
  mutable bool m_Sorted = true;
};
