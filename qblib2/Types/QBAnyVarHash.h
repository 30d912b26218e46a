// CQBAnyVar::type_hash_t: the payload of a Hash variant.
//
// A hash map from string key to element, plus an intrusive list that links
// the elements in insertion order. The map owns the elements; the list only
// links them, so reordering (sorting) never touches keys or values.
#pragma once

#include "qblib2/Types/QBAnyVar.h"

#include <boost/function.hpp>
#include <boost/intrusive/list.hpp>
#include <boost/unordered_map.hpp>

#include <functional>

struct CQBAnyVar::type_hash_t {
  typedef boost::intrusive::list_member_hook<
      boost::intrusive::link_mode<boost::intrusive::safe_link>>
      hook_t;

  struct SElement {
    hook_t m_hook;
    // Shares the block of the map entry's key, so that an element reached
    // through the order list knows its key.
    CQBAnyVar m_key;
    CQBAnyVar m_value;

    SElement() {}
    explicit SElement(const CQBAnyVar &key) : m_key(key) {}
    // A copy carries key and value but is linked into no list.
    SElement(const SElement &other) : m_key(other.m_key), m_value(other.m_value) {}
    SElement &operator=(const SElement &other) {
      m_key = other.m_key;
      m_value = other.m_value;
      return *this;
    }
  };

  typedef boost::unordered_map<const CQBAnyVar, SElement, CQBAnyVar::hash, std::equal_to<CQBAnyVar>>
      map_t;
  typedef boost::intrusive::list<SElement,
                                 boost::intrusive::member_hook<SElement, hook_t, &SElement::m_hook>,
                                 boost::intrusive::constant_time_size<true>>
      list_t;
  typedef boost::function<bool(const CQBAnyVar &, const CQBAnyVar &)> value_predicate_t;
  typedef boost::function<bool(const SElement &, const SElement &)> element_predicate_t;

  map_t m_map;
  list_t m_order;

  template <class C> struct STextEqual;

  type_hash_t() {}
  type_hash_t(const type_hash_t &other);
  type_hash_t &operator=(const type_hash_t &) = delete;
  ~type_hash_t();

  // Element whose key is identical to key, or null.
  SElement *find(const CQBAnyVar &key);
  const SElement *find(const CQBAnyVar &key) const;
  // Element whose key has the characters of text, or null; no key is built.
  SElement *findText(TPLCSTR<char> text);
  SElement *findText(TPLCSTR<wchar_t> text);
  const SElement *findText(TPLCSTR<char> text) const;
  // Element for key; a missing one is appended with an undefined value.
  SElement &findOrAppend(const CQBAnyVar &key);
  // 1 when an element was removed, 0 when the key was not there.
  int erase(const CQBAnyVar &key);
  void clear();

  const SElement *first() const { return m_order.empty() ? nullptr : &m_order.front(); }
  SElement *first() { return m_order.empty() ? nullptr : &m_order.front(); }
  const SElement *next(const SElement &e) const;
  SElement *next(SElement &e);
  size_t size() const { return m_order.size(); }

  // Stable merge sort of the order list; the map is not touched.
  void sort(const element_predicate_t &pred);

  // The value predicate applied to the values of two elements.
  static bool QBAnyVarElementValue(const SElement &a, const SElement &b,
                                   const value_predicate_t &pred);
};
