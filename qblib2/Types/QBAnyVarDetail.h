// Helpers shared by the sources of CQBAnyVar; not part of its interface.
#pragma once

#include "qblib2/Types/QBAnyVar.h"
#include "qblib2/Types/QBAnyVarHash.h"

#include <cstddef>
#include <cstdint>

namespace QBAnyVarDetail {

typedef TQBString<char> StrA;
typedef TQBString<wchar_t> StrW;
typedef CQBAnyVar::type_vector_t Vec;
typedef CQBAnyVar::type_hash_t Hash;

// The same offset as the class's; every payload type fits its alignment.
constexpr size_t kPayloadOffset = 8;
static_assert(alignof(StrA) <= kPayloadOffset && alignof(StrW) <= kPayloadOffset,
              "payload alignment");
static_assert(alignof(Vec) <= kPayloadOffset && alignof(Hash) <= kPayloadOffset,
              "payload alignment");
static_assert(alignof(double) <= kPayloadOffset && alignof(void *) <= kPayloadOffset,
              "payload alignment");

inline bool isIntType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eInt32 || t == CQBAnyVar::eInt64;
}
inline bool isStringType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eStringA || t == CQBAnyVar::eStringW;
}
inline bool isContainerType(CQBAnyVar::EType t) {
  return t == CQBAnyVar::eVector || t == CQBAnyVar::eHash;
}

// A null view reads as the empty text.
inline TPLCSTR<char> nonNull(TPLCSTR<char> v) { return v.c_str() ? v : TPLCSTR<char>("", 0); }
inline TPLCSTR<wchar_t> nonNull(TPLCSTR<wchar_t> v) {
  return v.c_str() ? v : TPLCSTR<wchar_t>(L"", 0);
}

inline int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <class T> int threeWay(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

template <class C> int compareText(TPLCSTR<C> a, TPLCSTR<C> b, bool bCase) {
  return sign(bCase ? a.Compare(b) : a.CompareNoCase(b));
}

template <class C> constexpr CQBAnyVar::EType textType() {
  return sizeof(C) == 1 ? CQBAnyVar::eStringA : CQBAnyVar::eStringW;
}

// 64-bit reading of a text: leading blanks, an optional sign, the digits
// up to the first non-digit (wrapping like the 32-bit reading).
template <class C> long parseInt64(TPLCSTR<C> s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == C(' '))
    ++i;
  bool neg = false;
  if (i < n && (s[i] == C('+') || s[i] == C('-'))) {
    neg = s[i] == C('-');
    ++i;
  }
  uint64_t v = 0;
  for (; i < n && s[i] >= C('0') && s[i] <= C('9'); ++i)
    v = v * 10 + uint64_t(s[i] - C('0'));
  if (neg)
    v = 0 - v;
  return static_cast<long>(v);
}

template <class C> bool textIsTrue(TPLCSTR<C> s) {
  size_t n = s.size();
  if (n == 0)
    return false;
  if (n == 1 && s[0] == C('0'))
    return false;
  static const char kFalse[] = "false";
  if (n == 5) {
    for (size_t i = 0; i < 5; ++i)
      if (s[i] != C(kFalse[i]))
        return true;
    return false;
  }
  return true;
}

template <class C> TQBString<C> ptrText(void *p) {
  TQBString<C> s;
  {
    TQBStringOStreamRef<C> ref(s);
    ref << static_cast<const void *>(p);
  }
  return s;
}

template <class C> TQBString<C> repeated(C c, int n) {
  return n > 0 ? TQBString<C>(c, size_t(n)) : TQBString<C>();
}
template <class C> TQBString<C> tabs(int n) { return repeated(C('\t'), n); }
template <class C> TQBString<C> lineEnds(int n) { return repeated(C('\n'), n); }

template <class C> void append(TQBString<C> &s, const char *text) {
  for (; *text; ++text)
    s.push_back(C(static_cast<unsigned char>(*text)));
}

inline CQBAnyVar makeInt32(int i) {
  CQBAnyVar v;
  v.setInt32(i);
  return v;
}

template <class C> inline CQBAnyVar makeString(TPLCSTR<C> s) {
  CQBAnyVar v;
  v.setString(s);
  return v;
}

// A hash key as stored: strings stay as they are, anything else becomes
// the narrow string of its text.
inline CQBAnyVar toKey(const CQBAnyVar &key) {
  if (isStringType(key.getType()))
    return key;
  return makeString(key.getStringA().lc_str());
}

} // namespace QBAnyVarDetail
