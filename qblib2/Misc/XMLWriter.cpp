#include "qblib2/Misc/XMLWriter.h"

#include "qblib2/Types/Charset.h"

#include <ostream>

namespace {

// "&#x<hex>;" with upper-case digits.
void appendCharRef(std::string &out, uint32_t code) {
  char buf[16];
  char *e = buf + sizeof buf, *o = e;
  *--o = ';';
  do {
    *--o = "0123456789ABCDEF"[code & 15];
    code >>= 4;
  } while (code);
  *--o = 'x';
  *--o = '#';
  *--o = '&';
  out.append(o, size_t(e - o));
}

template <class T> uint32_t codeOf(T c) {
  if constexpr (sizeof(T) == 1)
    return static_cast<unsigned char>(c);
  else
    return static_cast<uint32_t>(c);
}

// A code written as it is: printable ASCII but the markup characters (and
// the quote in an attribute). Bit 0: in content, bit 1: in an attribute.
struct SPlainTable {
  uint8_t Of[128] = {};
  constexpr SPlainTable() {
    for (int c = 32; c < 128; ++c)
      Of[c] = c == '&' || c == '<' || c == '>' ? 0 : c == '"' ? 1 : 3;
  }
};
constexpr SPlainTable plainTable;

bool plainCode(uint32_t c, bool attribute) {
  return c < 128 && (plainTable.Of[c] & (attribute ? 2 : 1)) != 0;
}

template <class T> void appendPlain(std::string &out, const T *p, size_t n) {
  if constexpr (sizeof(T) == 1)
    out.append(p, n);
  else
    for (size_t i = 0; i < n; ++i)
      out.push_back(static_cast<char>(p[i]));
}

// Shared by content and attribute values; `attribute` selects the
// attribute rule (quote escaped, no real line feed after the reference).
// Most text is plain: it goes out in runs between the escapes.
template <class T> void appendEscaped(std::string &out, TPLCSTR<T> text, bool attribute) {
  const T *p = text.c_str_safe();
  const size_t n = text.size();
  size_t plain = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = codeOf(p[i]);
    if (plainCode(c, attribute))
      continue;
    appendPlain(out, p + plain, i - plain);
    plain = i + 1;
    switch (c) {
    case '\t':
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
      out.append("&#x22;");
      continue;
    default:
      break;
    }
    if (c >= 32) // not ASCII; below 32 it cannot be expressed in XML 1.0
      appendCharRef(out, c);
  }
  appendPlain(out, p + plain, n - plain);
}

template <class T> TQBString<char> escapeContent(TPLCSTR<T> text) {
  std::string out;
  out.reserve(text.size() * 2);
  appendEscaped(out, text, false);
  return TQBString<char>(std::move(out));
}

void appendAttributeValue(std::string &out, TPLCSTR<char> text) {
  out.push_back('"');
  appendEscaped(out, text, true);
  out.push_back('"');
}
void appendAttributeValue(std::string &out, TPLCSTR<wchar_t> text) {
  out.push_back('"');
  appendEscaped(out, text, true);
  out.push_back('"');
}

template <class T> TQBString<char> formatAttribute(TPLCSTR<T> text) {
  std::string out;
  out.reserve(text.size() * 2 + 2);
  appendAttributeValue(out, text);
  return TQBString<char>(std::move(out));
}

template <class T> bool canExpress(TPLCSTR<T> text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!CXMLWriterBase::CanExpressContentChar(codeOf(text[i])))
      return false;
  }
  return true;
}

void append(std::string &out, TPLCSTR<char> text) { out.append(text.c_str_safe(), text.size()); }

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

std::string &CXMLWriterBase::Scratch() {
  m_Scratch.clear();
  return m_Scratch;
}

void CXMLWriterBase::appendIndent(std::string &out, size_t tabs) {
  out.push_back('\n');
  out.append(tabs, '\t');
}

void CXMLWriterBase::WriteIndent(size_t tabs) {
  std::string &s = Scratch();
  appendIndent(s, tabs);
  Write(s);
}

void CXMLWriterBase::MarkInnermostHasChildren() {
  if (!m_Open.empty())
    m_Open.back().second = true;
}

void CXMLWriterBase::AddStartTag(TPLCSTR<char> name, bool newLine) {
  FinishState();
  std::string &s = Scratch();
  if (newLine)
    appendIndent(s, m_Open.size());
  s.push_back('<');
  append(s, name);
  Write(s);
  m_State = 1;
  MarkInnermostHasChildren();
  m_Open.emplace_back(TQBString<char>(name), false);
}

template <class C> void CXMLWriterBase::addAttributeOf(TPLCSTR<char> name, TPLCSTR<C> value) {
  std::string &s = Scratch();
  s.push_back(' ');
  append(s, name);
  s.push_back('=');
  appendAttributeValue(s, value);
  Write(s);
}

void CXMLWriterBase::AddAttribute(TPLCSTR<char> name, TPLCSTR<char> value) {
  addAttributeOf(name, value);
}

void CXMLWriterBase::AddAttribute(TPLCSTR<char> name, TPLCSTR<wchar_t> value) {
  addAttributeOf(name, value);
}

template <class C> void CXMLWriterBase::addContentOf(TPLCSTR<C> text, bool raw) {
  FinishState();
  if (raw) {
    Write(rawUTF8(text));
    return;
  }
  std::string &s = Scratch();
  appendEscaped(s, text, false);
  Write(s);
}

void CXMLWriterBase::AddContent(TPLCSTR<char> text, bool raw) { addContentOf(text, raw); }

void CXMLWriterBase::AddContent(TPLCSTR<wchar_t> text, bool raw) { addContentOf(text, raw); }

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
  std::string &s = Scratch();
  if (newLine && !m_Open.empty() && m_Open.back().second)
    appendIndent(s, m_Open.size() - 1);
  s.append("</");
  append(s, name);
  s.push_back('>');
  Write(s);
  if (!m_Open.empty())
    m_Open.pop_back();
}

std::string &CXMLWriterBase::beginChildTag(TPLCSTR<char> name) {
  FinishState();
  MarkInnermostHasChildren();
  std::string &s = Scratch();
  appendIndent(s, m_Open.size());
  s.push_back('<');
  append(s, name);
  return s;
}

void CXMLWriterBase::AddEmptyElementTag(TPLCSTR<char> name) {
  std::string &s = beginChildTag(name);
  s.append("/>");
  Write(s);
}

void CXMLWriterBase::AddTagContent(TPLCSTR<char> name, TPLCSTR<char> text) {
  if (text.empty()) {
    AddEmptyElementTag(name);
    return;
  }
  // What the start tag, the content and the end tag write, in one piece:
  // the element has no children, so its end tag stays on its line.
  std::string &s = beginChildTag(name);
  s.push_back('>');
  appendEscaped(s, text, false);
  s.append("</");
  append(s, name);
  s.push_back('>');
  Write(s);
}

void CXMLWriterBase::AddTagContents(TPLCSTR<char> name, const TPLCSTR<char> *texts, size_t count) {
  if (count == 0)
    return;
  // The siblings share their indent and their parent, which is marked once:
  // each start is a copy of the first one's, and the plain texts (most
  // are) are copied whole.
  std::string &s = beginChildTag(name);
  const std::string open = s;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0)
      s += open;
    const TPLCSTR<char> &t = texts[k];
    if (t.empty()) {
      s.append("/>");
      continue;
    }
    s.push_back('>');
    const char *p = t.c_str_safe();
    const size_t n = t.size();
    size_t i = 0;
    while (i < n && plainCode(static_cast<unsigned char>(p[i]), false))
      ++i;
    if (i == n)
      s.append(p, n);
    else
      appendEscaped(s, t, false);
    s.append("</");
    append(s, name);
    s.push_back('>');
  }
  Write(s);
}

void CXMLWriterBase::AddTagContent(TPLCSTR<char> name, TPLCSTR<wchar_t> text) {
  addTagContent(*this, name, text);
}

void CXMLWriterBase::AppendEscapedContent(std::string &out, TPLCSTR<char> text) {
  appendEscaped(out, text, false);
}

void CXMLWriterBase::CloseAllTags() {
  while (!m_Open.empty()) {
    const TQBString<char> name = m_Open.back().first;
    AddEndTag(name, false, true);
  }
}

void CXMLWriterBase::AddComment(TPLCSTR<char> text) {
  FinishState();
  std::string &s = Scratch();
  s.append("<!-- ");
  append(s, text);
  s.append(" -->\n");
  Write(s);
}

void CXMLWriterBase::AddDTDFileReference(TPLCSTR<char> rootName, TPLCSTR<char> fileName) {
  std::string &s = Scratch();
  s.append("<!DOCTYPE ");
  append(s, rootName);
  s.append(" SYSTEM ");
  appendAttributeValue(s, fileName);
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
