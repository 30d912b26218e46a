/*
 * Defines the order of two variants and sorts containers by it. compare2 does the work: it returns
 * -1, 0 or 1, descends into vectors and hashes, and can record where the first difference lies.
 * The less-than predicates turn that result into a bool, some after looking up the value at a path
 * in both operands. SortBy picks a predicate and applies it to the elements of a vector or to the
 * order list of a hash.
 */
#include "qblib2/Types/QBAnyVar.h"

#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBAnyVarDetail.h"
#include "qblib2/Types/QBAnyVarHash.h"

#include <boost/bind/bind.hpp>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

using namespace QBAnyVarDetail;

// ---------------------------------------------------------------------------
// Comparison and sorting

int CQBAnyVar::compare2(const CQBAnyVar &other, int depth, CQBAnyVar *path, bool bCase) const {
  EType ta = getType();
  EType tb = other.getType();
  if (ta == eUndef || tb == eUndef) {
    if (ta == tb) {
      if (path)
        path->setEmtpyVector(0);
      return 0;
    }
    return ta == eUndef ? -1 : 1;
  }

  // Narrow and wide strings compare by text, and the two integer types by number. Other unequal
  // types follow the order of the enumerators, so a Bool and an Int32 compare by type, whatever
  // their values.
  if (ta != tb) {
    if (isStringType(ta) && isStringType(tb)) {
      bool narrowFirst = ta == eStringA;
      const StrA &a = narrowFirst ? payload<StrA>() : other.payload<StrA>();
      const StrW &w = narrowFirst ? other.payload<StrW>() : payload<StrW>();
      TPLCSTR<char> va = a.lc_str();
      TPLCSTR<wchar_t> vw = w.lc_str();
      int c = sign(bCase ? CompareAsciiUnicode(va, vw) : CompareAsciiUnicodeNoCase(va, vw));
      // The mixed comparison takes the narrow text first, so the sign is turned when this is the
      // wide one: wide "b" against narrow "a" gives c = -1 and returns 1.
      return narrowFirst ? c : -c;
    }
    if (isIntType(ta) && isIntType(tb))
      return threeWay(getInt64(), other.getInt64());
    return ta < tb ? -1 : 1;
  }

  if (path)
    path->setEmtpyVector(0);

  switch (ta) {
  case eStringA:
    return compareText(payload<StrA>().lc_str(), other.payload<StrA>().lc_str(), bCase);
  case eStringW:
    return compareText(payload<StrW>().lc_str(), other.payload<StrW>().lc_str(), bCase);
  case eInt32:
  case eInt64:
  case eBool:
    return threeWay(getInt64(), other.getInt64());
  case eFloat: {
    double a = payload<double>(), b = other.payload<double>();
    if (a < b)
      return -1;
    if (a > b)
      return 1;
    return 0; // equal, or a NaN on either side
  }
  case ePtr:
    return threeWay(reinterpret_cast<uintptr_t>(payload<void *>()),
                    reinterpret_cast<uintptr_t>(other.payload<void *>()));
  case eVector: {
    const Vec &a = payload<Vec>();
    const Vec &b = other.payload<Vec>();
    // The count decides before the contents: a vector holding 9 is less than one holding 1, 1.
    if (a.size() != b.size())
      return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
      int c = a[i].compare2(b[i], depth + 1, path, bCase);
      if (c != 0) {
        // Indexes are stored while the recursion unwinds, deepest first: for a difference at
        // [2][1], depth 1 stores 1, then depth 0 stores 2.
        if (path)
          (*path)[size_t(depth)] = makeInt32(int(i));
        return c;
      }
    }
    return 0;
  }
  case eHash: {
    CQBAnyVar ka = getKeys(true);
    CQBAnyVar kb = other.getKeys(true);
    // Sorting the keys makes the result independent of insertion order. Keys compare
    // case-sensitively even when bCase is false.
    ka.sort(CQBAnyVar());
    kb.sort(CQBAnyVar());
    int c = ka.compare2(kb, 0, nullptr, true);
    if (c != 0)
      return c;
    for (const CQBAnyVar &k : ka.payload<Vec>()) {
      c = (*this)(k).compare2(other(k), depth + 1, path, bCase);
      if (c != 0) {
        if (path)
          (*path)[size_t(depth)] = k;
        return c;
      }
    }
    return 0;
  }
  default:
    return 0;
  }
}

bool QBAnyVarLower(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path) {
  return a.get(path).compare2(b.get(path), 0, nullptr, true) < 0;
}

bool QBAnyVarLowerNoCase2(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path) {
  return a.get(path).compare2(b.get(path), 0, nullptr, false) < 0;
}

bool QBAnyVarLowerNoCase(const CQBAnyVar &a, const CQBAnyVar &b) {
  return a.compare2(b, 0, nullptr, false) < 0;
}

namespace {
CQBAnyVar::type_hash_t::value_predicate_t sortPredicate(const CQBAnyVar &path, bool bCase) {
  using namespace boost::placeholders;
  if (!path.getType())
    return bCase ? CQBAnyVar::type_hash_t::value_predicate_t(std::less<CQBAnyVar>())
                 : CQBAnyVar::type_hash_t::value_predicate_t(&QBAnyVarLowerNoCase);
  return boost::bind(bCase ? &QBAnyVarLower : &QBAnyVarLowerNoCase2, _1, _2, path);
}
} // namespace

void CQBAnyVar::SortBy(const CQBAnyVar &path, bool bCase) {
  using namespace boost::placeholders;
  EType t = getType();
  if (t == eVector) {
    Vec &v = writeVector();
    if (!path.getType())
      std::stable_sort(v.begin(), v.end(), [bCase](const CQBAnyVar &a, const CQBAnyVar &b) {
        return a.compare2(b, 0, nullptr, bCase) < 0;
      });
    else
      std::stable_sort(
          v.begin(), v.end(),
          boost::bind(bCase ? &QBAnyVarLower : &QBAnyVarLowerNoCase2, _1, _2, boost::cref(path)));
  } else if (t == eHash) {
    // sortPredicate returns a boost::function, not a bare bind expression, so the outer bind
    // passes it on as a value instead of evaluating it.
    writeHash().sort(
        boost::bind(&type_hash_t::QBAnyVarElementValue, _1, _2, sortPredicate(path, bCase)));
  }
}

// path is taken by value, so it stays unchanged even if the caller passes an element of the
// container being sorted.
void CQBAnyVar::sort(CQBAnyVar path) { SortBy(path, true); }

void CQBAnyVar::sortNoCase(CQBAnyVar path) { SortBy(path, false); }
