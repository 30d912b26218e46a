// Small builders for variant tests.
#ifndef QBLIB2_TESTS_QBANYVARTESTUTIL_H
#define QBLIB2_TESTS_QBANYVARTESTUTIL_H

#include "qblib2/Types/QBAnyVar.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace qbtest {

inline CQBAnyVar I32(int v) {
  CQBAnyVar r;
  r.setInt32(v);
  return r;
}
inline CQBAnyVar I64(long v) {
  CQBAnyVar r;
  r.setInt64(v);
  return r;
}
inline CQBAnyVar F(double v) {
  CQBAnyVar r;
  r.setFloat(v);
  return r;
}
inline CQBAnyVar B(bool v) {
  CQBAnyVar r;
  r.setBool(v);
  return r;
}
inline CQBAnyVar P(void* v) {
  CQBAnyVar r;
  r.setPtr(v);
  return r;
}
inline CQBAnyVar S(const std::string& v) {
  CQBAnyVar r;
  r.setString(TPLCSTR<char>(v.data(), v.size()));
  return r;
}
inline CQBAnyVar W(const std::wstring& v) {
  CQBAnyVar r;
  r.setString(TPLCSTR<wchar_t>(v.data(), v.size()));
  return r;
}
inline CQBAnyVar U() { return CQBAnyVar(); }

inline CQBAnyVar Vec(std::initializer_list<CQBAnyVar> items) {
  CQBAnyVar r;
  r.setEmtpyVector(0);
  for (const CQBAnyVar& v : items)
    r.addToArray(v);
  return r;
}

// A Hash from (key, value) pairs in this insertion order.
inline CQBAnyVar H(std::initializer_list<std::pair<const char*, CQBAnyVar>> items) {
  CQBAnyVar r;
  r.setHash();
  for (const auto& kv : items)
    r(TPLCSTR<char>(kv.first)) = kv.second;
  return r;
}

// Keys of a Hash (or indexes of a Vector) in enumeration order, joined by ','.
inline std::string KeyOrder(const CQBAnyVar& v) {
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
inline std::string Show(const CQBAnyVar& v) {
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
      r += (i ? "," : "") + Show(static_cast<const CQBAnyVar&>(v)[i]);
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

#endif
