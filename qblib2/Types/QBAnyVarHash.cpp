/*
 * Keeps the two structures of a hash payload in step: the map that owns the elements and the
 * intrusive list that gives their order. An element is linked after it has reached its final place
 * in the map and unlinked before the map destroys it. Lookups by text use their own hasher and
 * equality, so they need no key variant.
 */
#include "qblib2/Types/QBAnyVarHash.h"

#include "qblib2/Types/Charset.h"

namespace {

// Hash and identity of a text probe against stored keys, the same as for a
// key value holding that text.
template <class C> struct STextHash {
  // This must give the value that the map's hasher gives for a string key with the same text;
  // otherwise the search looks in the wrong bucket and misses the key.
  size_t operator()(TPLCSTR<C> v) const { return static_cast<size_t>(v.GetHash()); }
};

bool sameText(TPLCSTR<char> a, TPLCSTR<char> b) {
  return a.size() == b.size() && a.Compare(b) == 0;
}
bool sameText(TPLCSTR<wchar_t> a, TPLCSTR<wchar_t> b) {
  return a.size() == b.size() && a.Compare(b) == 0;
}
bool sameText(TPLCSTR<char> a, TPLCSTR<wchar_t> b) {
  return a.size() == b.size() && CompareAsciiUnicode(a, b) == 0;
}
bool sameText(TPLCSTR<wchar_t> a, TPLCSTR<char> b) { return sameText(b, a); }

// The element found under a key (with the map's hasher or the given one),
// or null.
template <class M, class K, class... A> auto elementOf(M &map, const K &key, A... lookup) {
  // With no extra arguments the map's own hasher and equality are used; findText passes both,
  // which selects the find overload for foreign key types.
  auto it = map.find(key, lookup...);
  return it == map.end() ? nullptr : &it->second;
}

} // namespace

// Matches a text probe against a stored key of either character width; a key that is not a string
// does not match. Both argument orders are accepted.
template <class C> struct CQBAnyVar::type_hash_t::STextEqual {
  static bool equal(TPLCSTR<C> text, const CQBAnyVar &key) {
    if (key.getType() == eStringA) {
      return sameText(text, key.payload<TQBString<char>>().lc_str());
    }
    if (key.getType() == eStringW) {
      return sameText(text, key.payload<TQBString<wchar_t>>().lc_str());
    }
    return false;
  }
  bool operator()(TPLCSTR<C> text, const CQBAnyVar &key) const { return equal(text, key); }
  bool operator()(const CQBAnyVar &key, TPLCSTR<C> text) const { return equal(text, key); }
};

CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::findText(TPLCSTR<char> text) {
  return elementOf(m_map, text, STextHash<char>(), STextEqual<char>());
}

CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::findText(TPLCSTR<wchar_t> text) {
  return elementOf(m_map, text, STextHash<wchar_t>(), STextEqual<wchar_t>());
}

const CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::findText(TPLCSTR<char> text) const {
  return elementOf(m_map, text, STextHash<char>(), STextEqual<char>());
}

CQBAnyVar::type_hash_t::type_hash_t(const type_hash_t &other) {
  // Entries are taken in the source's order, so each key is hashed once;
  // keys and values share their blocks with the source.
  try {
    m_map.reserve(other.m_map.size());
    for (const SElement &e : other.m_order) {
      // The copied element starts with an unlinked hook, so it can join this list while the source
      // element stays in its own.
      SElement &copy = m_map.emplace(e.m_key, e).first->second;
      m_order.push_back(copy);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the list is emptied here as well.
    m_order.clear();
    throw;
  }
}

CQBAnyVar::type_hash_t::~type_hash_t() {
  // Hooks must be empty before the map destroys the elements.
  m_order.clear();
}

CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::find(const CQBAnyVar &key) {
  return elementOf(m_map, key);
}

const CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::find(const CQBAnyVar &key) const {
  return elementOf(m_map, key);
}

CQBAnyVar::type_hash_t::SElement &CQBAnyVar::type_hash_t::findOrAppend(const CQBAnyVar &key) {
  map_t::iterator it = m_map.find(key);
  if (it != m_map.end())
    return it->second;
  // The temporary is copied into the map, and the map's element is the one linked. Map nodes do
  // not move on a rehash, so the returned reference and the list links survive later insertions.
  it = m_map.emplace(key, SElement(key)).first;
  m_order.push_back(it->second);
  return it->second;
}

int CQBAnyVar::type_hash_t::erase(const CQBAnyVar &key) {
  map_t::iterator it = m_map.find(key);
  if (it == m_map.end())
    return 0;
  // Unlinking comes first because iterator_to needs the live element. key is not read after the
  // find, so it may be the element's own m_key.
  m_order.erase(m_order.iterator_to(it->second));
  m_map.erase(it);
  return 1;
}

void CQBAnyVar::type_hash_t::clear() {
  m_order.clear();
  m_map.clear();
}

// e must be linked in this object's list. A caller that erases while walking has to fetch the next
// element before erasing e.
const CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::next(const SElement &e) const {
  list_t::const_iterator it = m_order.iterator_to(e);
  ++it;
  return it == m_order.end() ? nullptr : &*it;
}

CQBAnyVar::type_hash_t::SElement *CQBAnyVar::type_hash_t::next(SElement &e) {
  list_t::iterator it = m_order.iterator_to(e);
  ++it;
  return it == m_order.end() ? nullptr : &*it;
}

// Elements keep their addresses, so pointers obtained from find stay valid after sorting.
void CQBAnyVar::type_hash_t::sort(const element_predicate_t &pred) { m_order.sort(pred); }

bool CQBAnyVar::type_hash_t::QBAnyVarElementValue(const SElement &a, const SElement &b,
                                                  const value_predicate_t &pred) {
  return pred(a.m_value, b.m_value);
}
