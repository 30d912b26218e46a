#pragma once
// Forward-only XML writer: elements, attributes and content are emitted in
// document order through a sink, as UTF-8 with the XML declaration first.
// Only the stack of open elements is kept.

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class CXMLWriterBase {
public:
  using TSink = std::function<void(TPLCSTR<char>)>;

  // Installs the sink and writes the XML declaration.
  void Init(TSink sink);

  // Writes the pending '>' of a start tag.
  void FinishState();
  void AddStartTag(TPLCSTR<char> name, bool newLine);
  void AddAttribute(TPLCSTR<char> name, TPLCSTR<char> value);
  void AddAttribute(TPLCSTR<char> name, TPLCSTR<wchar_t> value);
  // Escaped content; raw writes the text unescaped, converted to UTF-8.
  void AddContent(TPLCSTR<char> text, bool raw = false);
  void AddContent(TPLCSTR<wchar_t> text, bool raw = false);
  // Bytes written unchanged (markup made elsewhere).
  void AddContentRaw(TPLCSTR<char> text);
  void AddEndTag(TPLCSTR<char> name, bool emptyAllowed, bool newLine);
  void AddEmptyElementTag(TPLCSTR<char> name);
  void AddTagContent(TPLCSTR<char> name, TPLCSTR<char> text);
  void AddTagContent(TPLCSTR<char> name, TPLCSTR<wchar_t> text);
  // What AddTagContent writes for each of count texts in turn (the cells
  // of a table row), in one piece.
  void AddTagContents(TPLCSTR<char> name, const TPLCSTR<char> *texts, size_t count);
  void CloseAllTags();
  // The number of elements open: child elements go on lines of their own
  // indented by that many tabs.
  size_t Depth() const { return m_Open.size(); }
  // Before child elements that the caller lays out itself and writes past
  // the writer: ends a pending start tag and lets the innermost element
  // end on a line of its own.
  void BeginRawChildren() {
    FinishState();
    MarkInnermostHasChildren();
  }
  // Content text as AddContent escapes it, appended to out.
  static void AppendEscapedContent(std::string &out, TPLCSTR<char> text);
  void AddComment(TPLCSTR<char> text);
  void AddDTDFileReference(TPLCSTR<char> rootName, TPLCSTR<char> fileName);

  static TQBString<char> EscapeContentString(TPLCSTR<char> text);
  static TQBString<char> EscapeContentString(TPLCSTR<wchar_t> text);
  static TQBString<char> FormatXMLAtt(TPLCSTR<char> text);
  static bool CanExpressContentChar(unsigned c) { return c >= 32; }
  static bool CanExpressContentString(TPLCSTR<char> text);
  static bool CanExpressContentString(TPLCSTR<wchar_t> text);

protected:
  CXMLWriterBase() = default;
  CXMLWriterBase(const CXMLWriterBase &) = delete;
  CXMLWriterBase &operator=(const CXMLWriterBase &) = delete;

private:
  void Write(TPLCSTR<char> bytes) { m_Sink(bytes); }
  void Write(const std::string &bytes) { m_Sink(TPLCSTR<char>(bytes.data(), bytes.size())); }
  // The emptied text in which a piece of markup is put together, so that
  // it goes to the sink in one call without an allocation of its own.
  std::string &Scratch();
  // The bodies shared by the narrow and wide overloads.
  template <class C> void addAttributeOf(TPLCSTR<char> name, TPLCSTR<C> value);
  template <class C> void addContentOf(TPLCSTR<C> text, bool raw);
  // The scratch text holding '<' and `name` on a new line of the innermost element.
  std::string &beginChildTag(TPLCSTR<char> name);
  static void appendIndent(std::string &out, size_t tabs);
  void WriteIndent(size_t tabs);
  void MarkInnermostHasChildren();

  int32_t m_State = 0; // 1: a start tag waits for its '>'
  TSink m_Sink;
  std::vector<std::pair<TQBString<char>, bool>> m_Open; // name, has child elements
  std::string m_Scratch;
};

// Collects the document in memory.
class CXMLWriter : public CXMLWriterBase {
public:
  CXMLWriter();
  TQBString<char> GetDocument() const {
    return TQBString<char>(m_Document.data(), m_Document.size());
  }
  void AddString(TPLCSTR<char> bytes) {
    m_Document.insert(m_Document.end(), bytes.begin(), bytes.end());
  }

private:
  std::vector<char> m_Document;
};

// Writes straight into a stream.
class CXMLWriterStream : public CXMLWriterBase {
public:
  explicit CXMLWriterStream(std::ostream &out);
  void AddString(TPLCSTR<char> bytes);

private:
  std::ostream &m_Out;
};
