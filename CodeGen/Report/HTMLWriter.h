// The writer of the report pages: an XML writer that adds the style sheets
// and scripts of the installation's Report folder (copied into the page or
// linked by absolute path), the variables the page scripts read, heading
// and anchor links, and the class names of output-token types.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CodeGen/Basic/MatrixParserToken.h"
#include "CodeGen/Report/ScriptVariable.h"
#include "qblib2/Misc/XMLWriter.h"

class CCompileContext;

// "code_" and the lower-cased display name of the type.
std::string formatClassToken(ETokenType type);

class CHTMLWriter : public CXMLWriterBase {
public:
  // linkAssets: refer to the assets by path instead of copying them in.
  CHTMLWriter(const CCompileContext *context, bool linkAssets);

  // The document so far; the view lives until the next write.
  std::string_view document() const { return m_Document; }
  // Ends a pending start tag and hands out the document for markup made
  // in place (a code block); the caller keeps it well formed.
  std::string &RawBuffer() {
    FinishState();
    return m_Document;
  }
  TQBString<char> GetDocument() const {
    return TQBString<char>(m_Document.data(), m_Document.size());
  }

  // Start and end tags on lines of their own, as the pages are laid out.
  void Open(const std::string &tag);
  void Close(const std::string &tag);
  // An element holding one escaped text (an empty-element tag for "").
  void Text(const std::string &tag, const std::string &text);
  // Elements of one tag side by side, one per text (a table row's cells).
  void Texts(const std::string &tag, std::initializer_list<std::string_view> texts);
  void Attribute(const std::string &name, const std::string &value);
  // Attributes already laid out (a blank before each, values escaped) of
  // the start tag just opened.
  void RawAttributes(std::string_view text) { m_Document += text; }
  void Content(const std::string &text);

  void AddHeaderLink(const std::string &tag, const std::string &text, const std::string &target);
  void AddAnchorLink(const std::string &id, const std::string &text);
  void AddCSSFile(const std::string &name);
  void AddScriptFile(const std::string &name);
  // One script element defining every script variable, in name order.
  void AddScriptVariables();
  // Script texts of whole variables (`name = <JSON>;` and a line feed) by
  // name, or null: AddScriptVariables writes a variable whose name has a
  // text there as that text, and makes the text of one whose entry is
  // empty on the way, so that a page written again from the same data
  // takes it as it is (see CScriptVariable::SPieces for what it refers to).
  using ScriptTexts = std::map<std::string, CScriptVariable::SPieces>;
  void setScriptTexts(ScriptTexts *texts) { m_ScriptTexts = texts; }

  // Pages run to tens of megabytes: with a sink set, spill() hands it the
  // document so far once that is large and empties it, so the page is
  // written in pieces through one buffer; document() is then the rest.
  void setSpill(std::function<void(std::string_view)> sink) { m_Spill = std::move(sink); }
  void spill();
  // Until endCopy, what the document gains is kept in pieces as well,
  // spilled or not (markup to be written again): a piece per spill, each
  // of its size, so that a large text is kept without room to spare.
  void beginCopy(std::vector<std::string> *pieces);
  void endCopy();
  // Markup made before, written as it is: a large piece goes to the sink
  // without passing through the document.
  void RawPiece(std::string_view text);

  // The variable of that name, made (undefined) when missing.
  CScriptVariable &ScriptVariable(const std::string &name) { return m_ScriptVariables[name]; }
  bool HasScriptVariable(const std::string &name) const {
    return m_ScriptVariables.count(name) != 0;
  }
  const std::map<std::string, CScriptVariable> &getScriptVariables() const {
    return m_ScriptVariables;
  }
  // A text that only grows, which the script variables refer to instead
  // of copying it (the selectors of the page's tokens).
  std::string &SharedText() { return m_SharedText; }

  // Script texts already read, by asset name; lives for the process.
  static std::map<std::string, std::string> ReadFileCache;

private:
  std::string assetPath(const std::string &name) const;
  // The text of kept pieces, written as it is.
  void writePieces(const CScriptVariable::SPieces &pieces);
  // The entry of setScriptTexts for that name, or null.
  CScriptVariable::SPieces *keptScript(const std::string &name) const;

  // Pieces of a few hundred kilobytes: few writes, a buffer that stays hot.
  static constexpr size_t SpillSize = size_t(1) << 18;

  const CCompileContext *m_Context;
  bool m_LinkAssets;
  // Pages run to tens of megabytes: one buffer, written out as it is.
  std::string m_Document;
  std::function<void(std::string_view)> m_Spill;
  std::vector<std::string> *m_Copy = nullptr;
  size_t m_CopyFrom = 0; // where the copied part of m_Document begins
  std::string m_SharedText;
  std::map<std::string, CScriptVariable> m_ScriptVariables;
  ScriptTexts *m_ScriptTexts = nullptr;
};
