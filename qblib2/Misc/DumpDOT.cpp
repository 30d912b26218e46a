#include "qblib2/Misc/DumpDOT.h"

#include "qblib2/Misc/TextFile.h"
#include "qblib2/Types/QBAnyVar.h"

#include <cwchar>

namespace {

CQBAnyVar::EType typeOf(const CQBAnyVar &v) { return v.getType(); }

void appendW(TQBString<wchar_t> &out, const wchar_t *s) { out.append(s); }

void appendInt(TQBString<wchar_t> &out, long long n) {
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%lld", n);
  out.append(buf);
}

bool isHTMLLabel(const TQBString<wchar_t> &s) {
  return s.size() > 1 && s.front() == L'<' && s.back() == L'>';
}

} // namespace

TQBString<wchar_t> FormatDOTString(TPLCSTR<wchar_t> text) {
  TQBString<wchar_t> out;
  out.reserve(text.size() + 2);
  out.push_back(L'"');
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    switch (c) {
    case L'\t':
      out.append(L"\\t");
      break;
    case L'\n':
      out.append(L"\\n");
      break;
    case L'\r':
      out.append(L"\\r");
      break;
    case L'"':
      out.append(L"\\\"");
      break;
    case L'\\':
      out.append(L"\\\\");
      break;
    default:
      out.push_back(c);
      break;
    }
  }
  out.push_back(L'"');
  return out;
}

TQBString<wchar_t> FormatDOTHTML(TPLCSTR<wchar_t> text) {
  TQBString<wchar_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    switch (c) {
    case L'\n':
      out.append(L"<BR/>");
      break;
    case L'\r':
      break;
    case L'\t':
      out.append(L"  ");
      break;
    default:
      out.push_back(c);
      break;
    }
  }
  return out;
}

TQBString<wchar_t> FormatDOTAttrList(const CQBAnyVar &attributes) {
  TQBString<wchar_t> out(L"[");
  bool first = true;
  CQBAnyVar value;
  for (CQBAnyVar key = attributes.getFirstKey(&value); typeOf(key) != CQBAnyVar::eUndef;
       key = attributes.getNextKey(key, &value)) {
    if (!first)
      out.push_back(L',');
    first = false;
    out.append(key.getStringW());
    out.push_back(L'=');
    const CQBAnyVar::EType t = typeOf(value);
    const TQBString<wchar_t> text = value.getStringW();
    if ((t == CQBAnyVar::eStringA || t == CQBAnyVar::eStringW) && isHTMLLabel(text))
      out.append(FormatDOTHTML(text));
    else if (t == CQBAnyVar::eStringA || t == CQBAnyVar::eStringW)
      out.append(FormatDOTString(text));
    else
      out.append(text);
  }
  out.push_back(L']');
  return out;
}

TQBString<wchar_t> DumpDOT(const CQBAnyVar &value, const wchar_t *nodeName, int &counter) {
  TQBString<wchar_t> out;
  const CQBAnyVar::EType t = typeOf(value);
  if (t != CQBAnyVar::eHash && t != CQBAnyVar::eVector) {
    const wchar_t *shape = (t == CQBAnyVar::eInt32 || t == CQBAnyVar::eInt64) ? L"circle"
                           : t == CQBAnyVar::eFloat                           ? L"ellipse"
                                                                              : L"box";
    out.push_back(L'\t');
    appendW(out, nodeName);
    appendW(out, L" [shape=");
    appendW(out, shape);
    appendW(out, L", style=filled, fillcolor=\"#fdc086\", label=");
    out.append(FormatDOTString(value.dumpW(CQBAnyVar())));
    appendW(out, L"];\n");
    return out;
  }

  out.push_back(L'\t');
  appendW(out, nodeName);
  if (t == CQBAnyVar::eHash)
    appendW(out,
            L" [shape=doubleoctagon, style=filled, fillcolor=\"#7fc97f\", label=\"Hash\\nSize=");
  else
    appendW(out,
            L" [shape=doublecircle, style=filled, fillcolor=\"#beaed4\", label=\"Vector\\nSize=");
  appendInt(out, static_cast<long long>(static_cast<int>(value.getCount())));
  appendW(out, L"\"];\n");

  CQBAnyVar child;
  for (CQBAnyVar key = value.getFirstKey(&child); typeOf(key) != CQBAnyVar::eUndef;
       key = value.getNextKey(key, &child)) {
    if (typeOf(child) == CQBAnyVar::eUndef)
      continue;
    TQBString<wchar_t> childName(L"node");
    appendInt(childName, counter);
    ++counter;
    out.push_back(L'\t');
    appendW(out, nodeName);
    appendW(out, L" -> ");
    out.append(childName);
    appendW(out, L" [label=");
    out.append(FormatDOTString(key.dumpW(CQBAnyVar())));
    appendW(out, L"];\n");
    out.append(DumpDOT(child, childName.c_str(), counter));
  }
  return out;
}

TQBString<wchar_t> DumpDOT(const CQBAnyVar &value) {
  TQBString<wchar_t> out(L"digraph G {\n");
  int counter = 1;
  out.append(DumpDOT(value, L"root", counter));
  out.append(L"}\n");
  return out;
}

bool DumpDOTStore(const CQBAnyVar &value, const char *fileName) {
  CQBTextFile file;
  file.SetText(TPLCSTR<wchar_t>(DumpDOT(value)));
  file.m_Encoding = CQBTextFile::eUTF8;
  file.m_bBOM = false;
  return file.Store(fileName);
}
