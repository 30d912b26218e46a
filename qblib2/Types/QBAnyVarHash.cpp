#include "qblib2/Types/QBAnyVarHash.h"

CQBAnyVar::type_hash_t::type_hash_t(const type_hash_t& other) : m_map(other.m_map) {
  // The map copy shares every key and value block and leaves the hooks
  // empty; the order list is rebuilt from the source's order.
  try {
    for (const SElement& e : other.m_order) {
      map_t::iterator it = m_map.find(e.m_key);
      m_order.push_back(it->second);
    }
  } catch (...) {
    m_order.clear();
    throw;
  }
}

CQBAnyVar::type_hash_t::~type_hash_t() {
  // Hooks must be empty before the map destroys the elements.
  m_order.clear();
}

CQBAnyVar::type_hash_t::SElement* CQBAnyVar::type_hash_t::find(const CQBAnyVar& key) {
  map_t::iterator it = m_map.find(key);
  return it == m_map.end() ? nullptr : &it->second;
}

const CQBAnyVar::type_hash_t::SElement* CQBAnyVar::type_hash_t::find(const CQBAnyVar& key) const {
  map_t::const_iterator it = m_map.find(key);
  return it == m_map.end() ? nullptr : &it->second;
}

CQBAnyVar::type_hash_t::SElement& CQBAnyVar::type_hash_t::findOrAppend(const CQBAnyVar& key) {
  map_t::iterator it = m_map.find(key);
  if (it != m_map.end())
    return it->second;
  it = m_map.emplace(key, SElement(key)).first;
  m_order.push_back(it->second);
  return it->second;
}

int CQBAnyVar::type_hash_t::erase(const CQBAnyVar& key) {
  map_t::iterator it = m_map.find(key);
  if (it == m_map.end())
    return 0;
  m_order.erase(m_order.iterator_to(it->second));
  m_map.erase(it);
  return 1;
}

void CQBAnyVar::type_hash_t::clear() {
  m_order.clear();
  m_map.clear();
}

const CQBAnyVar::type_hash_t::SElement* CQBAnyVar::type_hash_t::next(const SElement& e) const {
  list_t::const_iterator it = m_order.iterator_to(e);
  ++it;
  return it == m_order.end() ? nullptr : &*it;
}

CQBAnyVar::type_hash_t::SElement* CQBAnyVar::type_hash_t::next(SElement& e) {
  list_t::iterator it = m_order.iterator_to(e);
  ++it;
  return it == m_order.end() ? nullptr : &*it;
}

void CQBAnyVar::type_hash_t::sort(const element_predicate_t& pred) {
  m_order.sort(pred);
}

bool CQBAnyVar::type_hash_t::QBAnyVarElementValue(const SElement& a, const SElement& b,
                                                  const value_predicate_t& pred) {
  return pred(a.m_value, b.m_value);
}
