#include "qblib2/Misc/DumpJSON.h"

#include "qblib2/Types/QBAnyVar.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

// Plain runs are copied whole; only the bytes that need an escape are
// looked at one by one.
void AppendJSONString(std::string &out, std::string_view text) {
  out += '"';
  size_t plain = 0; // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

namespace {

CQBAnyVar::EType typeOf(const CQBAnyVar &v) { return v.getType(); }

template <class T> void appendAscii(TQBString<T> &out, const char *s, size_t n) {
  if constexpr (sizeof(T) == 1) {
    out.append(s, n);
  } else {
    for (size_t i = 0; i < n; ++i)
      out.push_back(static_cast<unsigned char>(s[i]));
  }
}

template <class T> void appendAscii(TQBString<T> &out, const char *s) {
  appendAscii(out, s, std::char_traits<char>::length(s));
}

template <class T> void appendTabs(TQBString<T> &out, int n) {
  if (n > 0)
    out.append(static_cast<size_t>(n), T('\t'));
}

// Appends the quoted form of text; code points are taken unsigned.
template <class T, class S> void appendQuoted(TQBString<T> &out, const S *p, size_t n) {
  if constexpr (sizeof(T) == 1 && sizeof(S) == 1) {
    AppendJSONString(out, std::string_view(reinterpret_cast<const char *>(p), n));
    return;
  }
  out.push_back(T('"'));
  for (size_t i = 0; i < n; ++i) {
    uint32_t c;
    if constexpr (sizeof(S) == 1)
      c = static_cast<unsigned char>(p[i]);
    else
      c = static_cast<uint32_t>(p[i]);
    if constexpr (sizeof(T) == 1) {
      // Narrow output from wide text: characters above 255 cannot be held.
      if (c > 0xFF)
        c = '?';
    }
    switch (c) {
    case '"':
      out.push_back(T('\\'));
      out.push_back(T('"'));
      continue;
    case '\\':
      out.push_back(T('\\'));
      out.push_back(T('\\'));
      continue;
    case '\n':
      out.push_back(T('\\'));
      out.push_back(T('n'));
      continue;
    case '\r':
      out.push_back(T('\\'));
      out.push_back(T('r'));
      continue;
    case '\t':
      out.push_back(T('\\'));
      out.push_back(T('t'));
      continue;
    default:
      break;
    }
    if (c < 0x20 || (sizeof(T) > 1 && c >= 0x10FFFF)) {
      char buf[16];
      const int len = std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      appendAscii(out, buf, static_cast<size_t>(len));
      continue;
    }
    out.push_back(static_cast<T>(c));
  }
  out.push_back(T('"'));
}

// Appends the text of a string variant (StringA or StringW) quoted.
template <class T> void appendStringValue(TQBString<T> &out, const CQBAnyVar &v) {
  if (typeOf(v) == CQBAnyVar::eStringW) {
    const TQBString<wchar_t> s = v.getStringW();
    appendQuoted(out, s.data(), s.size());
  } else {
    const TQBString<char> s = v.getStringA();
    appendQuoted(out, s.data(), s.size());
  }
}

template <class T> void appendScalar(TQBString<T> &out, const CQBAnyVar &v) {
  char buf[400];
  int len = 0;
  switch (typeOf(v)) {
  case CQBAnyVar::eInt32:
    len = std::snprintf(buf, sizeof buf, "%d", v.getInt32());
    break;
  case CQBAnyVar::eInt64:
    len = std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(v.getInt64()));
    break;
  case CQBAnyVar::eBool:
    appendAscii(out, v.getBool() ? "true" : "false");
    return;
  case CQBAnyVar::eFloat: {
    const double d = v.getFloat();
    // JSON has no NaN or infinity.
    if (!std::isfinite(d)) {
      appendAscii(out, "null");
      return;
    }
    len = std::snprintf(buf, sizeof buf, "%f", d);
    break;
  }
  default:
    appendAscii(out, "[ERROR: Invalid Var Type]");
    return;
  }
  appendAscii(out, buf, static_cast<size_t>(len));
}

bool isEmptyKey(const CQBAnyVar &key) {
  return typeOf(key) == CQBAnyVar::eStringW ? key.getStringW().empty() : key.getStringA().empty();
}

template <class T>
void appendValue(TQBString<T> &out, const CQBAnyVar &v, int level, bool keepUndef);

template <class T>
void appendHash(TQBString<T> &out, const CQBAnyVar &v, int level, bool keepUndef) {
  out.push_back(T('{'));
  out.push_back(T('\n'));
  bool first = true;
  CQBAnyVar value;
  for (CQBAnyVar key = v.getFirstKey(&value); typeOf(key) != CQBAnyVar::eUndef;
       key = v.getNextKey(key, &value)) {
    if (typeOf(value) == CQBAnyVar::eUndef && !keepUndef)
      continue;
    if (!first) {
      out.push_back(T(','));
      out.push_back(T('\n'));
    }
    first = false;
    appendTabs(out, level + 1);
    if (isEmptyKey(key))
      appendAscii(out, "\"<empty>\"");
    else
      appendStringValue(out, key);
    out.push_back(T(':'));
    out.push_back(T('\t'));
    appendValue(out, value, level + 1, keepUndef);
  }
  out.push_back(T('\n'));
  appendTabs(out, level);
  out.push_back(T('}'));
}

template <class T>
void appendVector(TQBString<T> &out, const CQBAnyVar &v, int level, bool keepUndef) {
  const size_t n = v.getCount();
  bool multiLine = n > 10;
  for (size_t i = 0; i < n && !multiLine; ++i) {
    const CQBAnyVar::EType t = typeOf(v[i]);
    multiLine = t == CQBAnyVar::eVector || t == CQBAnyVar::eHash;
  }
  out.push_back(T('['));
  for (size_t i = 0; i < n; ++i) {
    if (multiLine) {
      out.push_back(T('\n'));
      appendTabs(out, level + 1);
    } else {
      out.push_back(T(' '));
    }
    appendValue(out, v[i], level + 1, keepUndef);
    if (i + 1 < n)
      out.push_back(T(','));
  }
  if (multiLine) {
    out.push_back(T('\n'));
    appendTabs(out, level);
  } else {
    out.push_back(T(' '));
  }
  out.push_back(T(']'));
}

template <class T>
void appendValue(TQBString<T> &out, const CQBAnyVar &v, int level, bool keepUndef) {
  switch (typeOf(v)) {
  case CQBAnyVar::eUndef:
    appendAscii(out, "null");
    return;
  case CQBAnyVar::eStringA:
  case CQBAnyVar::eStringW:
    appendStringValue(out, v);
    return;
  case CQBAnyVar::eHash:
    appendHash(out, v, level, keepUndef);
    return;
  case CQBAnyVar::eVector:
    appendVector(out, v, level, keepUndef);
    return;
  default:
    appendScalar(out, v);
    return;
  }
}

} // namespace

template <class T> TQBString<T> DumpJSON2(const CQBAnyVar &value, int level, bool keepUndef) {
  TQBString<T> out;
  appendValue(out, value, level, keepUndef);
  return out;
}

template TQBString<char> DumpJSON2<char>(const CQBAnyVar &, int, bool);
template TQBString<wchar_t> DumpJSON2<wchar_t>(const CQBAnyVar &, int, bool);

TQBString<wchar_t> DumpJSON(const CQBAnyVar &value, bool keepUndef) {
  return DumpJSON2<wchar_t>(value, 0, keepUndef);
}

TQBString<char> DumpJSONA(const CQBAnyVar &value, bool keepUndef) {
  return DumpJSON2<char>(value, 0, keepUndef);
}

TQBString<wchar_t> DumpJSONP(const CQBAnyVar &value, TPLCSTR<wchar_t> functionName,
                             bool keepUndef) {
  TQBString<wchar_t> out;
  out.append(functionName.c_str_safe(), functionName.size());
  out.push_back(L'(');
  appendValue(out, value, 0, keepUndef);
  out.push_back(L')');
  return out;
}

namespace {
template <class C> TQBString<C> formatString(TPLCSTR<C> text) {
  TQBString<C> out;
  out.reserve(text.size() * 2 > 15 ? std::max<size_t>(text.size() * 2, 30) : text.size() * 2);
  appendQuoted(out, text.c_str_safe(), text.size());
  return out;
}
} // namespace

TQBString<char> FormatJSONString(TPLCSTR<char> text) { return formatString(text); }

TQBString<wchar_t> FormatJSONString(TPLCSTR<wchar_t> text) { return formatString(text); }
