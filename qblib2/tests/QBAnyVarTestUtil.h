// Small builders for variant tests.
#pragma once

#include "qblib2/Types/QBAnyVar.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace qbtest {

// A value set by one of the setters.
template <class T> CQBAnyVar Built(void (CQBAnyVar::*set)(T), T v) {
  CQBAnyVar r;
  (r.*set)(v);
  return r;
}

inline CQBAnyVar I32(int v) { return Built(&CQBAnyVar::setInt32, v); }
inline CQBAnyVar I64(long v) { return Built(&CQBAnyVar::setInt64, v); }
inline CQBAnyVar F(double v) { return Built(&CQBAnyVar::setFloat, v); }
inline CQBAnyVar B(bool v) { return Built(&CQBAnyVar::setBool, v); }
inline CQBAnyVar P(void *v) { return Built(&CQBAnyVar::setPtr, v); }
inline CQBAnyVar S(const std::string &v) {
  return Built<TPLCSTR<char>>(&CQBAnyVar::setString, TPLCSTR<char>(v.data(), v.size()));
}
inline CQBAnyVar W(const std::wstring &v) {
  return Built<TPLCSTR<wchar_t>>(&CQBAnyVar::setString, TPLCSTR<wchar_t>(v.data(), v.size()));
}
inline CQBAnyVar U() { return CQBAnyVar(); }

inline CQBAnyVar Vec(std::initializer_list<CQBAnyVar> items) {
  CQBAnyVar r;
  r.setEmtpyVector(0);
  for (const CQBAnyVar &v : items)
    r.addToArray(v);
  return r;
}

// A Hash from (key, value) pairs in this insertion order.
inline CQBAnyVar H(std::initializer_list<std::pair<const char *, CQBAnyVar>> items) {
  CQBAnyVar r;
  r.setHash();
  for (const auto &kv : items)
    r(TPLCSTR<char>(kv.first)) = kv.second;
  return r;
}

// Keys of a Hash (or indexes of a Vector) in enumeration order, joined by ','.
inline std::string KeyOrder(const CQBAnyVar &v) {
  std::string r;
  for (CQBAnyVar k = v.getFirstKey(); k.getType() != CQBAnyVar::eUndef; k = v.getNextKey(k)) {
    if (!r.empty())
      r += ',';
    r += k.getStringA();
  }
  return r;
}

// Compact text of a tree with its types: U, 5 (Int32), 5L (Int64),
// 'x' (StringA), L'x' (StringW), 1.5f, true, [a,b], {k:v,...}.
inline std::string Show(const CQBAnyVar &v) {
  switch (v.getType()) {
  case CQBAnyVar::eUndef:
    return "U";
  case CQBAnyVar::eInt32:
    return std::string(v.getStringA());
  case CQBAnyVar::eInt64:
    return std::string(v.getStringA()) + "L";
  case CQBAnyVar::eStringA:
    return "'" + std::string(v.getStringA()) + "'";
  case CQBAnyVar::eStringW:
    return "L'" + std::string(v.getStringA()) + "'";
  case CQBAnyVar::eFloat:
    return std::to_string(v.getFloat()) + "f";
  case CQBAnyVar::eVector: {
    std::string r = "[";
    for (size_t i = 0; i < v.getCount(); ++i)
      r += (i ? "," : "") + Show(static_cast<const CQBAnyVar &>(v)[i]);
    return r + "]";
  }
  case CQBAnyVar::eHash: {
    std::string r = "{";
    CQBAnyVar value;
    bool first = true;
    for (CQBAnyVar k = v.getFirstKey(&value); k.getType(); k = v.getNextKey(k, &value)) {
      r += (first ? "" : ",") + Show(k) + ":" + Show(value);
      first = false;
    }
    return r + "}";
  }
  default:
    return std::string(v.getStringA());
  }
}

} // namespace qbtest
