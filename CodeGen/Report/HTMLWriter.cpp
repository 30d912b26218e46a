#include "CodeGen/Report/HTMLWriter.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Types/Token.h"

namespace fs = std::filesystem;

namespace {
TPLCSTR<char> lc(const std::string &s) { return TPLCSTR<char>(s.data(), (int)s.size()); }
} // namespace

std::map<std::string, std::string> CHTMLWriter::ReadFileCache;

std::string formatClassToken(ETokenType type) {
  const int t = int(type);
  // Groups have no display name; their leaves carry the classes.
  const char *name = t >= 0 && t < 15 ? TokenTypeStr[t] : nullptr;
  std::string cls = "code_";
  for (const char *p = name ? name : "group"; *p; ++p)
    cls += char(std::tolower(static_cast<unsigned char>(*p)));
  return cls;
}

CHTMLWriter::CHTMLWriter(const CCompileContext *context, bool linkAssets)
    : m_Context(context), m_LinkAssets(linkAssets) {
  Init([this](TPLCSTR<char> bytes) { m_Document.append(bytes.c_str_safe(), bytes.size()); });
}

void CHTMLWriter::Open(const std::string &tag) { AddStartTag(lc(tag), true); }

void CHTMLWriter::Close(const std::string &tag) { AddEndTag(lc(tag), false, true); }

void CHTMLWriter::Text(const std::string &tag, const std::string &text) {
  AddTagContent(lc(tag), lc(text));
}

void CHTMLWriter::Texts(const std::string &tag, std::initializer_list<std::string_view> texts) {
  // A row has a dozen cells at most.
  TPLCSTR<char> views[16];
  size_t n = 0;
  for (std::string_view t : texts) {
    if (n == std::size(views)) {
      AddTagContents(lc(tag), views, n);
      n = 0;
    }
    views[n++] = TPLCSTR<char>(t);
  }
  AddTagContents(lc(tag), views, n);
}

void CHTMLWriter::Attribute(const std::string &name, const std::string &value) {
  AddAttribute(lc(name), lc(value));
}

void CHTMLWriter::Content(const std::string &text) { AddContent(lc(text)); }

void CHTMLWriter::AddHeaderLink(const std::string &tag, const std::string &text,
                                const std::string &target) {
  Open(tag);
  // A character reference: the named entity is not defined in XML.
  AddContentRaw(TPLCSTR<char>("&#8658; "));
  AddStartTag(TPLCSTR<char>("a"), false);
  Attribute("href", target);
  Content(text);
  AddEndTag(TPLCSTR<char>("a"), false, false);
  Close(tag);
}

void CHTMLWriter::AddAnchorLink(const std::string &id, const std::string &text) {
  AddStartTag(TPLCSTR<char>("a"), false);
  Attribute("href", "#" + id);
  Content(text);
  AddEndTag(TPLCSTR<char>("a"), false, false);
}

std::string CHTMLWriter::assetPath(const std::string &name) const {
  std::error_code ec;
  fs::path p = m_Context->getDirectory(EQTVDirectory::report) / name;
  fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).string();
}

void CHTMLWriter::AddCSSFile(const std::string &name) {
  if (m_LinkAssets) {
    Open("link");
    Attribute("rel", "stylesheet");
    Attribute("href", assetPath(name));
    Close("link");
    return;
  }
  const std::string text = m_Context->readFile(EQTVDirectory::report, name);
  Open("style");
  Attribute("type", "text/css");
  AddContent(lc(text), true);
  Close("style");
}

void CHTMLWriter::AddScriptFile(const std::string &name) {
  if (m_LinkAssets) {
    Open("script");
    Attribute("src", assetPath(name));
    Close("script");
    return;
  }
  std::string &cached = ReadFileCache[name];
  // An empty text counts as not read yet.
  if (cached.empty())
    cached = m_Context->readFile(EQTVDirectory::report, name);
  Open("script");
  AddContentRaw(lc(cached));
  Close("script");
}

void CHTMLWriter::AddScriptVariables() {
  Open("script");
  // The variables go straight into the document, its room made first;
  // with a sink, one variable at a time.
  std::string &out = RawBuffer();
  if (!m_Spill) {
    size_t size = out.size();
    for (auto &[name, value] : m_ScriptVariables)
      size += name.size() + value.textSize() + 8;
    out.reserve(size + size / 16);
  }
  for (auto &[name, value] : m_ScriptVariables) {
    if (auto *kept = keptScript(name)) {
      if (kept->Own.empty()) {
        value.appendScriptPieces(*kept, name);
        // Kept past this page: little room to spare.
        if (kept->Own.capacity() > kept->Own.size() + kept->Own.size() / 16)
          kept->Own.shrink_to_fit();
        // What the pieces hold is not read again: its room is given back
        // while the page is at its largest.
        value = CScriptVariable();
        value.makeObject();
      }
      writePieces(*kept);
      continue;
    }
    if (!m_Spill) {
      value.appendScript(out, name);
      continue;
    }
    // A large variable goes out in pieces as well.
    value.appendScript(out, name, SpillSize, [this] { spill(); });
    spill();
  }
  Close("script");
}

CScriptVariable::SPieces *CHTMLWriter::keptScript(const std::string &name) const {
  if (!m_ScriptTexts)
    return nullptr;
  auto it = m_ScriptTexts->find(name);
  return it == m_ScriptTexts->end() ? nullptr : &it->second;
}

void CHTMLWriter::writePieces(const CScriptVariable::SPieces &pieces) {
  std::string &out = RawBuffer();
  // A few pieces per record, appended to room made ahead of each spill.
  if (out.capacity() < SpillSize + SpillSize / 4)
    out.reserve(SpillSize + SpillSize / 4);
  pieces.forEach([&](std::string_view piece) {
    if (m_Spill && piece.size() >= SpillSize) {
      RawPiece(piece);
      return;
    }
    out.append(piece.data(), piece.size());
    if (out.size() >= SpillSize)
      spill();
  });
}

void CHTMLWriter::spill() {
  // Pieces of a few hundred kilobytes: few writes, a buffer that stays hot.
  if (!m_Spill || m_Document.size() < SpillSize)
    return;
  if (m_Copy) {
    m_Copy->emplace_back(m_Document, m_CopyFrom, std::string::npos);
    m_CopyFrom = 0;
  }
  m_Spill(m_Document);
  m_Document.clear();
}

void CHTMLWriter::beginCopy(std::vector<std::string> *pieces) {
  m_Copy = pieces;
  m_CopyFrom = m_Document.size();
}

void CHTMLWriter::endCopy() {
  if (!m_Copy)
    return;
  if (m_Document.size() > m_CopyFrom)
    m_Copy->emplace_back(m_Document, m_CopyFrom, std::string::npos);
  m_Copy = nullptr;
}

void CHTMLWriter::RawPiece(std::string_view text) {
  std::string &out = RawBuffer();
  if (!m_Spill || text.size() < SpillSize || m_Copy) {
    out += text;
    spill();
    return;
  }
  if (!out.empty())
    m_Spill(out);
  out.clear();
  m_Spill(text);
}
