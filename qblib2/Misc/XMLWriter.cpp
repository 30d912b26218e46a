#include "qblib2/Misc/XMLWriter.h"

#include "qblib2/Types/Charset.h"

#include <cstdio>
#include <ostream>

namespace {

void appendCharRef(TQBString<char> &out, uint32_t code) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(code));
  out.append(buf);
}

template <class T> uint32_t codeOf(T c) {
  if constexpr (sizeof(T) == 1)
    return static_cast<unsigned char>(c);
  else
    return static_cast<uint32_t>(c);
}

// Shared by content and attribute values; `attribute` selects the
// attribute rule (quote escaped, no real line feed after the reference).
template <class T> void appendEscaped(TQBString<char> &out, TPLCSTR<T> text, bool attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = codeOf(text[i]);
    switch (c) {
    case '\t':
      appendCharRef(out, c);
      continue;
    case '\r':
      appendCharRef(out, c);
      continue;
    case '\n':
      appendCharRef(out, c);
      if (!attribute)
        out.push_back('\n');
      continue;
    case '&':
      out.append("&amp;");
      continue;
    case '<':
      out.append("&lt;");
      continue;
    case '>':
      out.append("&gt;");
      continue;
    case '"':
      if (attribute)
        appendCharRef(out, c);
      else
        out.push_back('"');
      continue;
    default:
      break;
    }
    if (c < 32)
      continue; // not expressible in XML 1.0
    if (c < 128)
      out.push_back(static_cast<char>(c));
    else
      appendCharRef(out, c);
  }
}

template <class T> TQBString<char> escapeContent(TPLCSTR<T> text) {
  TQBString<char> out;
  out.reserve(text.size() * 2);
  appendEscaped(out, text, false);
  return out;
}

template <class T> TQBString<char> formatAttribute(TPLCSTR<T> text) {
  TQBString<char> out;
  out.reserve(text.size() * 2 + 2);
  out.push_back('"');
  appendEscaped(out, text, true);
  out.push_back('"');
  return out;
}

template <class T> bool canExpress(TPLCSTR<T> text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!CXMLWriterBase::CanExpressContentChar(codeOf(text[i])))
      return false;
  }
  return true;
}

// prefix, the text, suffix.
TQBString<char> wrapped(const char *prefix, TPLCSTR<char> text, const char *suffix) {
  TQBString<char> s(prefix);
  s.append(text.c_str_safe(), text.size());
  s.append(suffix);
  return s;
}

template <class T> TQBString<char> attributeText(TPLCSTR<char> name, TPLCSTR<T> value) {
  TQBString<char> s = wrapped(" ", name, "=");
  s.append(formatAttribute(value));
  return s;
}

TQBString<char> rawUTF8(TPLCSTR<char> text) { return AsciiToUTF8(text); }
TQBString<char> rawUTF8(TPLCSTR<wchar_t> text) { return UnicodeToUTF8(text); }

template <class T> void addTagContent(CXMLWriterBase &w, TPLCSTR<char> name, TPLCSTR<T> text) {
  if (text.empty()) {
    w.AddEmptyElementTag(name);
    return;
  }
  w.AddStartTag(name, true);
  w.AddContent(text, false);
  w.AddEndTag(name, false, true);
}

} // namespace

void CXMLWriterBase::Init(TSink sink) {
  m_Sink = std::move(sink);
  m_State = 0;
  Write(TPLCSTR<char>("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

void CXMLWriterBase::FinishState() {
  if (m_State != 1)
    return;
  Write(TPLCSTR<char>(">", 1));
  m_State = 0;
}

void CXMLWriterBase::WriteIndent(size_t tabs) {
  TQBString<char> s;
  s.reserve(tabs + 1);
  s.push_back('\n');
  s.append(tabs, '\t');
  Write(s);
}

void CXMLWriterBase::MarkInnermostHasChildren() {
  if (!m_Open.empty())
    m_Open.back().second = true;
}

void CXMLWriterBase::AddStartTag(TPLCSTR<char> name, bool newLine) {
  FinishState();
  if (newLine)
    WriteIndent(m_Open.size());
  Write(TPLCSTR<char>("<", 1));
  Write(name);
  m_State = 1;
  MarkInnermostHasChildren();
  m_Open.emplace_back(TQBString<char>(name), false);
}

void CXMLWriterBase::AddAttribute(TPLCSTR<char> name, TPLCSTR<char> value) {
  Write(attributeText(name, value));
}

void CXMLWriterBase::AddAttribute(TPLCSTR<char> name, TPLCSTR<wchar_t> value) {
  Write(attributeText(name, value));
}

void CXMLWriterBase::AddContent(TPLCSTR<char> text, bool raw) {
  FinishState();
  Write(raw ? rawUTF8(text) : escapeContent(text));
}

void CXMLWriterBase::AddContent(TPLCSTR<wchar_t> text, bool raw) {
  FinishState();
  Write(raw ? rawUTF8(text) : escapeContent(text));
}

void CXMLWriterBase::AddContentRaw(TPLCSTR<char> text) {
  FinishState();
  Write(text);
}

void CXMLWriterBase::AddEndTag(TPLCSTR<char> name, bool emptyAllowed, bool newLine) {
  if (emptyAllowed && m_State == 1) {
    Write(TPLCSTR<char>("/>", 2));
    m_State = 0;
    if (!m_Open.empty())
      m_Open.pop_back();
    return;
  }
  FinishState();
  // With no element open the end tag is written as given and nothing is
  // popped; callers keep their tags balanced.
  if (newLine && !m_Open.empty() && m_Open.back().second)
    WriteIndent(m_Open.size() - 1);
  Write(wrapped("</", name, ">"));
  if (!m_Open.empty())
    m_Open.pop_back();
}

void CXMLWriterBase::AddEmptyElementTag(TPLCSTR<char> name) {
  FinishState();
  MarkInnermostHasChildren();
  WriteIndent(m_Open.size());
  Write(wrapped("<", name, "/>"));
}

void CXMLWriterBase::AddTagContent(TPLCSTR<char> name, TPLCSTR<char> text) {
  addTagContent(*this, name, text);
}

void CXMLWriterBase::AddTagContent(TPLCSTR<char> name, TPLCSTR<wchar_t> text) {
  addTagContent(*this, name, text);
}

void CXMLWriterBase::CloseAllTags() {
  while (!m_Open.empty()) {
    const TQBString<char> name = m_Open.back().first;
    AddEndTag(name, false, true);
  }
}

void CXMLWriterBase::AddComment(TPLCSTR<char> text) {
  FinishState();
  Write(wrapped("<!-- ", text, " -->\n"));
}

void CXMLWriterBase::AddDTDFileReference(TPLCSTR<char> rootName, TPLCSTR<char> fileName) {
  TQBString<char> s = wrapped("<!DOCTYPE ", rootName, " SYSTEM ");
  s.append(formatAttribute(fileName));
  s.append(">\n");
  Write(s);
}

TQBString<char> CXMLWriterBase::EscapeContentString(TPLCSTR<char> text) {
  return escapeContent(text);
}
TQBString<char> CXMLWriterBase::EscapeContentString(TPLCSTR<wchar_t> text) {
  return escapeContent(text);
}
TQBString<char> CXMLWriterBase::FormatXMLAtt(TPLCSTR<char> text) { return formatAttribute(text); }
bool CXMLWriterBase::CanExpressContentString(TPLCSTR<char> text) { return canExpress(text); }
bool CXMLWriterBase::CanExpressContentString(TPLCSTR<wchar_t> text) { return canExpress(text); }

CXMLWriter::CXMLWriter() {
  Init([this](TPLCSTR<char> bytes) { AddString(bytes); });
}

CXMLWriterStream::CXMLWriterStream(std::ostream &out) : m_Out(out) {
  Init([this](TPLCSTR<char> bytes) { AddString(bytes); });
}

void CXMLWriterStream::AddString(TPLCSTR<char> bytes) {
  m_Out.write(bytes.c_str_safe(), static_cast<std::streamsize>(bytes.size()));
}
