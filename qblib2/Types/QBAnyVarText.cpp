/*
 * Renders variants as text: quoted strings, key paths such as [1]['a'], and configurable dumps.
 * dumpA and dumpW start dump2 at level 0 without a name; dump2 calls itself for nested values, for
 * hash members by way of dumpMember. The options form a tree that is walked along with the data,
 * its "Data" and "SingleData" entries supplying the options of the children. refs travels down the
 * same calls and lets a nested value reuse options registered under an ID.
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
// Text forms

template <> TQBString<char> CQBAnyVarExt<char>::getString() const { return getStringA(); }
template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::getString() const { return getStringW(); }

namespace {
// Uses single quotes and copies the text as it is, unless double quotes are requested or the text
// holds an apostrophe or a character below 0x20. So ab becomes 'ab', while it's becomes "it's".
// Escapes exist in the double-quoted form alone; a backslash inside single quotes stays single.
StrW quoteWide(const StrW &text, bool bDoubleQuote) {
  bool plain = !bDoubleQuote;
  if (plain)
    for (wchar_t c : text)
      if (static_cast<uint32_t>(c) < 0x20 || c == L'\'') {
        plain = false;
        break;
      }
  StrW r;
  if (plain) {
    r.reserve(text.size() + 2);
    r += L'\'';
    r.append(text);
    r += L'\'';
    return r;
  }
  // These are looked up before the hex form, because newline, return and tab are also below 0x20
  // and would otherwise come out as \x0A, \x0D and \x09.
  static const struct {
    wchar_t m_c;
    const wchar_t *m_pEscape;
  } kEscapes[] = {
      {L'"', L"\\\""}, {L'\\', L"\\\\"}, {L'\n', L"\\n"}, {L'\r', L"\\r"}, {L'\t', L"\\t"}};
  r.reserve(text.size() + 2);
  r += L'"';
  for (wchar_t c : text) {
    const wchar_t *escape = nullptr;
    for (const auto &e : kEscapes)
      if (e.m_c == c)
        escape = e.m_pEscape;
    if (escape) {
      r.append(escape);
    } else if (static_cast<uint32_t>(c) < 0x20) {
      static const wchar_t kHex[] = L"0123456789ABCDEF";
      r.append(L"\\x");
      // Two digits are enough, as c is below 0x20 here: 0x1F gives \x1F. The unsigned cast in the
      // test keeps a negative wchar_t out of this branch.
      r += kHex[(c >> 4) & 0xF];
      r += kHex[c & 0xF];
    } else {
      r += c;
    }
  }
  r += L'"';
  return r;
}
} // namespace

template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::FormatString(bool bDoubleQuote) const {
  return quoteWide(getStringW(), bDoubleQuote);
}

// Quotes in wide form first, then narrows the result. Text beyond ASCII is written as UTF-8 inside
// a marker, so é becomes UTF8('é') and can be told from plain quoted text.
template <> TQBString<char> CQBAnyVarExt<char>::FormatString(bool bDoubleQuote) const {
  StrW w = quoteWide(getStringW(), bDoubleQuote);
  TPLCSTR<wchar_t> vw = w.lc_str();
  if (IsAscii(vw))
    return UnicodeToAscii(vw, '?');
  StrA r("UTF8(");
  r.append(UnicodeToUTF8(vw));
  r += ')';
  return r;
}

// A vector is the concatenation of its elements' paths, so 1 and 'a' give [1]['a'], and nested
// vectors flatten. Types other than integers, strings and vectors add nothing.
template <class C> TQBString<C> CQBAnyVarExt<C>::formatKeyPath() const {
  TQBString<C> r;
  switch (getType()) {
  case eInt32:
  case eInt64:
    append(r, "[");
    append(r, StrA().Format("%d", getInt32()).c_str());
    append(r, "]");
    break;
  case eStringA:
  case eStringW:
    append(r, "[");
    r.append(FormatString(false));
    append(r, "]");
    break;
  case eVector:
    for (const CQBAnyVar &e : payload<Vec>())
      r.append(CQBAnyVarExt<C>(e).formatKeyPath());
    break;
  default:
    break;
  }
  return r;
}

namespace {
// An option is set when its key holds a defined value.
bool isSet(const CQBAnyVar &options, const char *key) {
  return options.exists(TPLCSTR<char>(key), true);
}

const CQBAnyVar &opt(const CQBAnyVar &options, const char *key) {
  return options(TPLCSTR<char>(key));
}

// A yes/no option: set and true (an unset one reads as undefined, false).
bool flag(const CQBAnyVar &options, const char *key) { return opt(options, key).getBool(); }

// A DisplayType option within 0..last, or -1 for none.
int displayType(const CQBAnyVar &options, int last) {
  const CQBAnyVar &value = opt(options, "DisplayType");
  // An unset option has to be caught before getInt32, since it would read as 0, which is a valid
  // display type. Values out of range also give -1, and the caller then chooses by content.
  if (!value.getType())
    return -1;
  int d = value.getInt32();
  return d >= 0 && d <= last ? d : -1;
}

template <class C> void openBraces(TQBString<C> &r, bool braces) {
  if (!braces)
    return;
  append(r, "{");
  r += C('\n');
}

// level is that of the value owning the braces, not of its members, so the closing brace lines up
// with the start of the statement.
template <class C> void closeBraces(TQBString<C> &r, bool braces, int level) {
  if (!braces)
    return;
  r.append(tabs<C>(level));
  append(r, "}");
}

// Extends a path by one key: name cfg and key port give cfg['port'].
template <class C> TQBString<C> keyName(const TQBString<C> &name, const CQBAnyVar &key) {
  TQBString<C> part;
  part += C('[');
  part.append(CQBAnyVarExt<C>(key).FormatString(false));
  part += C(']');
  return TQBString<C>(name.lc_str(), part.lc_str());
}

template <class C> TQBString<C> indexName(bool noNumbers, size_t i) {
  TQBString<C> r;
  if (noNumbers) {
    append(r, "[]");
  } else {
    append(r, "[");
    append(r, StrA().Format("%zu", i).c_str());
    append(r, "]");
  }
  return r;
}

// The dump of one member of a hash, with its own options (SingleData) or
// the common ones (Data).
template <class C>
TQBString<C> dumpMember(const CQBAnyVar &hash, int level, const TQBString<C> &name,
                        const CQBAnyVar &key, const CQBAnyVar &hashOptions, const CQBAnyVar &refs) {
  // An entry for this key under "SingleData" replaces the common "Data" options entirely; the two
  // are not merged.
  const CQBAnyVar &one = opt(hashOptions, "SingleData")(key);
  CQBAnyVar childOptions = one.getType() ? one : opt(hashOptions, "Data");
  return CQBAnyVarExt<C>(hash(key)).dump2(level, keyName(name, key), childOptions, refs);
}

// The keys of a Hash as "Order" lists them: the listed keys that hold a
// defined value, with blank-line counts between them, then the rest in
// insertion order.
CQBAnyVar orderedKeys(const CQBAnyVar &hash, const CQBAnyVar &order) {
  // Listed keys are removed from this copy once taken, so a key listed twice is found undefined
  // the second time and skipped, and what remains at the end is the unlisted rest.
  CQBAnyVar rest = hash;
  CQBAnyVar keys;
  keys.setEmtpyVector(0);
  int pending = 0;
  bool haveGap = false;
  int gap = 0;
  size_t n = order.getType() == CQBAnyVar::eVector ? order.getCount() : 0;
  for (size_t i = 0; i < n; ++i) {
    const CQBAnyVar &el = order[i];
    CQBAnyVar::EType t = el.getType();
    if (t == CQBAnyVar::eUndef) {
      pending += 1;
      continue;
    }
    if (isIntType(t)) {
      pending += el.getInt32();
      continue;
    }
    // pending sums the blank lines since the last listed key, and gap keeps the largest such sum
    // across skipped keys. For a, 2, x, 1, b with x missing, x sets gap to 2, b compares it with
    // 1, and the result is a, 2, b. Counts before the first key found or after the last one are
    // dropped.
    if (haveGap)
      gap = std::max(gap, pending);
    pending = 0;
    CQBAnyVar key;
    key.setString(TPLCSTR<wchar_t>(el.getStringW()));
    if (!static_cast<const CQBAnyVar &>(rest)(key).getType())
      continue;
    if (haveGap && gap != 0)
      keys.addToArray(makeInt32(gap));
    keys.addToArray(key);
    rest.remove(key);
    haveGap = true;
    gap = 0;
  }
  keys.appendArray(rest.getKeys(true));
  return keys;
}
} // namespace

// A named value becomes an indented statement, "name = value;" with a line end; an unnamed one
// yields the bare value. For a hash with a = 1 and b = 2 named cfg at level 0, the result is "cfg
// = {", two members indented by one tab, and "};". Children are rendered by recursive calls, at
// level + 1 when they stand inside a named block.
template <class C>
TQBString<C> CQBAnyVarExt<C>::dump2(int level, TQBString<C> name, CQBAnyVar options,
                                    CQBAnyVar refs) const {
  typedef TQBString<C> S;
  S r;
  int inner = level;
  if (!name.empty()) {
    r = tabs<C>(level);
    r.append(name);
    append(r, " = ");
    inner = level + 1;
  }

  // "ID" registers these options for values further down, which makes options for recursive data
  // possible. "ReferenceID" swaps in the registered set as a whole. This must precede the lookups
  // below, because they keep references into options.
  if (isSet(options, "ID")) {
    refs(opt(options, "ID")) = options;
  } else if (isSet(options, "ReferenceID")) {
    StrW id = opt(options, "ReferenceID").getStringW();
    options = refs(id.lc_str());
  }

  // The outermost unnamed value gets no braces, so its members appear as top-level statements.
  bool braces = level != 0 || !name.empty();
  switch (getType()) {
  case eUndef:
  case eInt32:
  case eInt64:
  case eFloat:
  case eBool:
    r.append(getString());
    break;
  case eStringA:
  case eStringW: {
    const CQBAnyVar &so = opt(options, "String");
    r.append(FormatString(flag(so, "DoubleQuote")));
    break;
  }
  case ePtr:
    append(r, "ptr(");
    r.append(ptrText<C>(payload<void *>()));
    append(r, ")");
    break;
  case eHash: {
    const CQBAnyVar &h = opt(options, "Hash");
    const Hash &hash = payload<Hash>();
    size_t n = hash.size();
    int display = displayType(h, 2);
    // Without a display type the content decides: two to five members that are all true print as a
    // set, such as set('a', 'b'), a single member as a path line, and anything else, including an
    // empty hash, as a block.
    if (display < 0) {
      bool allTrue = n >= 2 && n <= 5;
      for (const Hash::SElement *e = hash.first(); allTrue && e; e = hash.next(*e))
        allTrue = e->m_value.getType() == eBool && e->m_value.getBool();
      display = allTrue ? 2 : (n == 1 ? 1 : 0);
    }

    CQBAnyVar keys;
    // "Order" takes precedence; "Sort" is not consulted when it is set.
    if (isSet(h, "Order")) {
      keys = orderedKeys(*this, opt(h, "Order"));
    } else {
      keys = getKeys(true);
      if (isSet(h, "Sort")) {
        if (flag(h, "SortNoCase"))
          keys.sortNoCase(CQBAnyVar());
        else
          keys.sort(CQBAnyVar());
      }
    }
    const Vec &kl = keys.payload<Vec>();

    if (display == 0) {
      openBraces(r, braces);
      bool showUndef = flag(h, "ShowUndef");
      bool first = true;
      for (const CQBAnyVar &k : kl) {
        // Hash keys are strings, so an integer in this list is a blank-line count put there by
        // orderedKeys.
        if (isIntType(k.getType())) {
          r.append(lineEnds<C>(k.getInt32()));
          continue;
        }
        // A hidden member does not reach dump2_hashitem and so leaves first untouched; no
        // separator lines appear ahead of the first member shown.
        if (showUndef || static_cast<const CQBAnyVar &>(*this)(k).getType())
          r.append(dump2_hashitem(inner, S(), first, k, options, refs));
      }
      closeBraces(r, braces, level);
    } else if (display == 1) {
      // Each member becomes a complete statement with its full path, such as cfg['port'] = 1;. The
      // early return drops the "name = " prefix in r and skips the final semicolon, which the
      // members have already written.
      S out;
      for (const CQBAnyVar &k : kl)
        out.append(dumpMember(*this, level, name, k, h, refs));
      return out;
    } else {
      append(r, "set(");
      for (size_t i = 0; i < kl.size(); ++i) {
        if (isIntType(kl[i].getType()))
          continue;
        // Testing the index is enough, as orderedKeys puts counts only after a key, so entry 0 is
        // a key.
        if (i != 0)
          append(r, ", ");
        r.append(CQBAnyVarExt<C>(kl[i]).FormatString(false));
      }
      append(r, ")");
    }
    break;
  }
  case eVector: {
    const CQBAnyVar &v = opt(options, "Vector");
    const Vec &el = payload<Vec>();
    size_t n = el.size();
    int display = displayType(v, 3);
    // By default up to five elements without containers go on one line, as in vector(1, 2). A
    // single container becomes path lines, and everything else a block, so six plain numbers are
    // printed as a block.
    if (display < 0) {
      bool flat = n <= 5;
      for (size_t i = 0; flat && i < n; ++i)
        flat = !isContainerType(el[i].getType());
      display = (n == 0 || flat) ? 2 : (n == 1 ? 1 : 0);
    }
    const CQBAnyVar &single = opt(v, "SingleData");
    const CQBAnyVar &data = opt(v, "Data");
    // "SingleData" is a vector matched by position here; a short vector or an undefined entry
    // falls back to "Data".
    auto elementOptions = [&](size_t i) -> const CQBAnyVar & {
      if (single.getType() == eVector && single.getCount() > i && single[i].getType())
        return single[i];
      return data;
    };
    bool noNumbers = flag(v, "NoNumbers");
    int sepLines = opt(v, "SeperatorLines").getInt32(); // unset: undefined, 0

    if (display == 2) {
      append(r, "vector(");
      for (size_t i = 0; i < n; ++i) {
        if (i)
          append(r, ", ");
        r.append(CQBAnyVarExt<C>(el[i]).dump2(level, S(), elementOptions(i), refs));
      }
      append(r, ")");
    } else if (display == 3) {
      append(r, "vector(");
      r += C('\n');
      for (size_t i = 0; i < n; ++i) {
        r.append(tabs<C>(level + 1));
        r.append(CQBAnyVarExt<C>(el[i]).dump2(level + 1, S(), elementOptions(i), refs));
        if (i + 1 != n)
          r += C(',');
        r += C('\n');
      }
      r.append(tabs<C>(level));
      append(r, ")");
    } else if (display == 1) {
      S out;
      for (size_t i = 0; i < n; ++i) {
        if (i)
          out.append(lineEnds<C>(sepLines));
        // The child carries the whole path, so name m yields m[0], m[1] and so on; the block form
        // below passes just the index because the braces supply the context.
        S child(name.lc_str(), indexName<C>(noNumbers, i).lc_str());
        out.append(CQBAnyVarExt<C>(el[i]).dump2(level, child, elementOptions(i), refs));
      }
      return out;
    } else {
      openBraces(r, braces);
      for (size_t i = 0; i < n; ++i) {
        if (i)
          r.append(lineEnds<C>(sepLines));
        r.append(CQBAnyVarExt<C>(el[i]).dump2(inner, indexName<C>(noNumbers, i), elementOptions(i),
                                              refs));
      }
      closeBraces(r, braces, level);
    }
    break;
  }
  default:
    append(r, "Invalid");
    break;
  }

  if (!name.empty()) {
    r += C(';');
    r += C('\n');
  }
  return r;
}

// first is shared with the caller's loop: it suppresses the separator lines before the first
// member and is cleared here for the following ones.
template <class C>
TQBString<C> CQBAnyVarExt<C>::dump2_hashitem(int level, TQBString<C> name, bool &first,
                                             const CQBAnyVar &key, CQBAnyVar options,
                                             CQBAnyVar refs) const {
  TQBString<C> r;
  const CQBAnyVar &h = opt(options, "Hash");
  if (!first && isSet(h, "SeperatorLines"))
    r.append(lineEnds<C>(opt(h, "SeperatorLines").getInt32()));
  first = false;
  r.append(dumpMember(*this, level, name, key, h, refs));
  return r;
}

// The member templates are defined in this source, so these instantiations supply them to the rest
// of the program.
template class CQBAnyVarExt<char>;
template class CQBAnyVarExt<wchar_t>;

TQBString<char> CQBAnyVar::formatKeyPathA() const {
  return CQBAnyVarExt<char>(*this).formatKeyPath();
}

TQBString<wchar_t> CQBAnyVar::formatKeyPathW() const {
  return CQBAnyVarExt<wchar_t>(*this).formatKeyPath();
}

TQBString<char> CQBAnyVar::dumpA(CQBAnyVar options) const {
  return CQBAnyVarExt<char>(*this).dump2(0, StrA(), options, CQBAnyVar());
}

TQBString<wchar_t> CQBAnyVar::dumpW(CQBAnyVar options) const {
  return CQBAnyVarExt<wchar_t>(*this).dump2(0, StrW(), options, CQBAnyVar());
}
