// The report's HTML pages: the page set, the main page's tables, the
// function-instance sections and the annotated code blocks.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/BigStack.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Report/HTMLWriter.h"
#include "CodeGen/Report/Report.h"
#include "qblib2/Misc/TempOutputFile.h"

using MatrixAST::CPos;
using MatrixAST::SLineCol;

namespace {
std::string currentTime() {
  const std::time_t now = std::time(nullptr);
  const char *t = std::ctime(&now);
  return t ? t : "";
}

// The class of a position of instance id's source view: empty for line
// 0, "m<n>" or "p<n>" added on a pseudo line.
std::string_view inPosClass(char (&buf)[96], int id, const SLineCol &p) {
  if (p.Line == 0)
    return {};
  char *o = buf, *const e = buf + sizeof buf;
  auto word = [&](const char *t) {
    for (; *t; ++t)
      *o++ = *t;
  };
  auto num = [&](auto v) { o = std::to_chars(o, e, v).ptr; };
  word("codepos_if");
  num(id);
  word("_l");
  num(uint64_t(p.Line));
  *o++ = 'c';
  num(p.Col);
  if (p.LineSubIdx != 0) {
    *o++ = p.LineSubIdx < 0 ? 'm' : 'p';
    num(std::llabs((long long)p.LineSubIdx));
  }
  return std::string_view(buf, size_t(o - buf));
}

// inPosClass's texts of one instance for positions that come line by
// line (a token per few columns): the part before the column is kept
// from the position before, and a '.' stands before the class, so a
// token's selector is copied out in one piece.
class CInPosClasses {
public:
  // The part before the line number is the instance's own: made once.
  explicit CInPosClasses(int id) {
    m_Buf[0] = '.';
    char buf[96];
    const std::string_view head = inPosClass(buf, id, SLineCol(1, 0, 0));
    // Cut before the "1c0" of line 1, column 0.
    m_PrefixLen = head.size() - 3;
    std::memcpy(m_Buf + 1, head.data(), m_PrefixLen);
  }
  // inPosClass's text of p; lives until the next call.
  std::string_view of(const SLineCol &p) { return selector(p).substr(1); }
  // The same after a '.'.
  std::string_view selector(const SLineCol &p) {
    if (p.Line == 0)
      return std::string_view(m_Buf, 1);
    char *const e = m_Buf + sizeof m_Buf;
    if (!m_HeadLen || p.Line != m_Line) {
      // Up to its column: inPosClass's text of column 0 without its "0".
      char *h = m_Buf + 1 + m_PrefixLen;
      h = std::to_chars(h, e, uint64_t(p.Line)).ptr;
      *h++ = 'c';
      m_HeadLen = size_t(h - (m_Buf + 1));
      m_Line = p.Line;
    }
    char *o = m_Buf + 1 + m_HeadLen;
    o = std::to_chars(o, e, p.Col).ptr;
    if (p.LineSubIdx != 0) {
      *o++ = p.LineSubIdx < 0 ? 'm' : 'p';
      o = std::to_chars(o, e, std::llabs((long long)p.LineSubIdx)).ptr;
    }
    return std::string_view(m_Buf, size_t(o - m_Buf));
  }

private:
  uint32_t m_Line = 0;
  size_t m_PrefixLen = 0; // "codepos_if<id>_l"
  size_t m_HeadLen = 0;   // 0 until the first line
  char m_Buf[1 + 96];
};
} // namespace

// ---------------------------------------------------------------------------
// Spans of a code block

void SFileContentAnnotate::addStart(const SLineCol &p,
                                    std::initializer_list<std::string_view> parts, bool plain) {
  SStart &s = Starts.emplace_back();
  s.Pos = p;
  s.Plain = plain;
  s.Off = uint32_t(Classes.size());
  for (std::string_view part : parts)
    Classes.append(part);
  s.Len = uint32_t(Classes.size() - s.Off);
  if (Starts.size() > 1 && p < Starts[Starts.size() - 2].Pos)
    m_Sorted = false;
}

void SFileContentAnnotate::addPiece(const SLineCol &p, uint8_t prefix, size_t off, size_t len,
                                    bool inShared, bool plain) {
  SStart &s = Starts.emplace_back();
  s.Pos = p;
  s.Off = uint32_t(off);
  s.Len = uint32_t(len);
  s.InShared = inShared;
  s.Plain = plain;
  s.Prefix = prefix;
  if (Starts.size() > 1 && p < Starts[Starts.size() - 2].Pos)
    m_Sorted = false;
}

void SFileContentAnnotate::addStart(const SLineCol &p, uint8_t prefix, size_t off, size_t len) {
  QTV_ASSERT(Shared && off + len <= Shared->size() && off + len <= UINT32_MAX &&
             prefix <= Prefixes.size() && "a piece of the shared text");
  addPiece(p, prefix, off, len, true, SharedPlain);
}

void SFileContentAnnotate::addStartInClasses(const SLineCol &p, uint8_t prefix, size_t off,
                                             size_t len, bool plain) {
  QTV_ASSERT(off + len <= Classes.size() && off + len <= UINT32_MAX && prefix <= Prefixes.size() &&
             "a piece of the classes");
  addPiece(p, prefix, off, len, false, plain);
}

void SFileContentAnnotate::addEnd(const SLineCol &p) {
  if (!Ends.empty() && p < Ends.back().Pos)
    m_Sorted = false;
  Ends.push_back(SEnd{p, false});
}

void SFileContentAnnotate::sort() {
  if (m_Sorted)
    return;
  auto byPos = [](const auto &x, const auto &y) { return x.Pos < y.Pos; };
  std::stable_sort(Starts.begin(), Starts.end(), byPos);
  std::stable_sort(Ends.begin(), Ends.end(), byPos);
  m_Sorted = true;
}

size_t SFileContentAnnotate::pendingStarts() const {
  return size_t(
      std::count_if(Starts.begin(), Starts.end(), [](const SStart &s) { return !s.Done; }));
}

size_t SFileContentAnnotate::pendingEnds() const {
  return size_t(std::count_if(Ends.begin(), Ends.end(), [](const SEnd &e) { return !e.Done; }));
}

// ---------------------------------------------------------------------------
// Page set and page document

bool CReport::OutputXML(std::string *failedPath) {
  SXMLOutput out;
  out.MainPage = getReportFileName("");
  const bool split = m_Context->getOptions().ReportSplit.get();
  std::set<std::string> pages{out.MainPage};
  for (auto &[id, f] : m_InstFunc) {
    const std::string page = split ? getReportFileName(f->CName) : out.MainPage;
    out.PageOfInstance[f.get()] = page;
    pages.insert(page);
  }
  const bool link = !m_Context->getOptions().ReportIncludeFiles.get();
  bool ok = true;
  for (const std::string &page : pages) {
    out.CurrentPage = page;
    // Written beside its target and renamed: a failure leaves nothing.
    const std::string path = getReportFile(page);
    CTempOutputFile file(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> fp(
        file.writable() ? std::fopen(file.tempPath().c_str(), "wb") : nullptr, &std::fclose);
    bool written = fp != nullptr;
    CHTMLWriter w(m_Context, link);
    if (fp)
      w.setSpill([&](std::string_view piece) {
        written = written && std::fwrite(piece.data(), 1, piece.size(), fp.get()) == piece.size();
      });
    OutputXML(out, w);
    if (fp) {
      const std::string_view rest = w.document();
      written = written && std::fwrite(rest.data(), 1, rest.size(), fp.get()) == rest.size();
      written = std::fclose(fp.release()) == 0 && written;
    }
    if (written && file.commit())
      continue;
    if (ok && failedPath)
      *failedPath = path;
    ok = false;
  }
  return ok;
}

void CReport::OutputXML(SXMLOutput &out, CHTMLWriter &w) {
  const bool main = out.CurrentPage == out.MainPage;
  w.Open("html");
  w.Open("head");
  for (const char *css : {"style.css", "toc.css", "tooltipster.css"})
    w.AddCSSFile(css);
  for (const char *js : {"jquery-3.3.1.min.js", "toc.min.js", "jquery.tooltipster.min.js",
                         "tinycolor.min.js", "jcanvas.min.js"})
    w.AddScriptFile(js);
  w.Text("title", m_Context->getTargetName() + " - qTV Report");
  w.Close("head");
  w.Open("body");
  w.Open("div");
  w.Attribute("id", "toc");
  w.Close("div");
  const std::string heading = "Tolvane Code Generator Report";
  if (main)
    w.Text("h1", heading);
  else
    w.AddHeaderLink("h1", heading, out.MainPage);
  w.Text("p", "Time: " + currentTime());
  OutputErrors(w);
  if (main) {
    OutputAvailFuncTable(w);
    OutputInstFuncTable(w);
    w.Text("h2", "Global Variables");
    w.Text("h3", "Matrix");
    OutputVariableTable(w, m_MatrixVar, "<GLOBAL>", std::nullopt);
    w.Text("h3", "C");
    OutputVariableTable(w, m_CVar, "<GLOBAL>", std::nullopt);
  }
  // The propagation's variables come from the write before when nothing
  // they are made of changed since; otherwise they are made anew and kept.
  SPageScripts &scripts = m_PageScripts[out.CurrentPage];
  uint64_t inputs[2];
  scriptInputs(out, inputs);
  out.KeptScripts =
      scripts.Complete && scripts.Inputs[0] == inputs[0] && scripts.Inputs[1] == inputs[1];
  if (out.KeptScripts) {
    // A variable that write made has its text: it is written as that.
    for (auto &[name, text] : scripts.Texts)
      if (!text.Own.empty())
        w.ScriptVariable(name);
  } else {
    scripts = SPageScripts();
    scripts.Inputs[0] = inputs[0];
    scripts.Inputs[1] = inputs[1];
    for (const char *name : {"ConstModulo", "ConstVal", "ConstValRange", "PHIDep", "SCCInfo"})
      scripts.Texts[name];
  }
  struct SDetach {
    CHTMLWriter &W;
    ~SDetach() { W.setScriptTexts(nullptr); }
  } detach{w};
  w.setScriptTexts(&scripts.Texts);
  OutputXML_InstFunc(out, w);
  if (main)
    OutputXML_OutFiles(out, w);
  w.Open("canvas");
  w.Attribute("id", "canvas");
  w.Close("canvas");
  w.AddScriptVariables();
  if (out.KeptScripts)
    m_PageScripts.erase(out.CurrentPage);
  else
    scripts.Complete = true;
  out.KeptScripts = false;
  w.AddScriptFile("report.js");
  w.Close("body");
  w.Close("html");
}

// ---------------------------------------------------------------------------
// Main page tables

void CReport::OutputErrors(CHTMLWriter &w) const {
  w.Text("h2", "Errors, Warnings & Notes");
  if (m_Error.empty()) {
    w.Content("None");
    return;
  }
  for (const SError &e : m_Error) {
    w.Open("p");
    const char *colour = nullptr;
    if (e.Kind.find("Error") != std::string::npos)
      colour = "red";
    else if (e.Kind.find("Warning") != std::string::npos)
      colour = "#999900";
    if (colour) {
      w.Open("font");
      w.Attribute("color", colour);
    }
    w.Content(FormatPos(e.Pos) + ": ");
    w.Content(e.Kind + ": ");
    w.Content(e.Message);
    if (colour)
      w.Close("font");
    w.Close("p");
  }
}

namespace {
// A table of class "t1" with a head row, laid out straight into the page
// as the writer lays out its elements (each on a line of its own, one tab
// deeper than its parent; a cell of no text an empty-element tag): the
// function pages have a table per function and a row per variable, whose
// cells mostly need no escape.
class CTableMarkup {
public:
  CTableMarkup(CHTMLWriter &w, std::initializer_list<std::string_view> heads)
      : m_Out((w.BeginRawChildren(), w.RawBuffer())) {
    m_Indent.assign(1, '\n');
    m_Indent.append(w.Depth() + 3, '\t');
    line(0, "<table class=\"t1\">");
    line(1, "<thead>");
    row(heads);
    line(1, "</thead>");
    line(1, "<tbody>");
  }
  CTableMarkup(const CTableMarkup &) = delete;
  CTableMarkup &operator=(const CTableMarkup &) = delete;
  ~CTableMarkup() {
    // A body without rows ends on its own line, after its start tag.
    if (m_Rows > 1)
      line(1, "</tbody>");
    else
      m_Out += "</tbody>";
    line(0, "</table>");
  }

  void row(std::initializer_list<std::string_view> cells) {
    ++m_Rows;
    line(2, "<tr>");
    for (std::string_view c : cells) {
      m_Out.append(m_Indent);
      if (c.empty()) {
        m_Out += "<td/>";
        continue;
      }
      m_Out += "<td>";
      if (std::all_of(c.begin(), c.end(), [](char b) {
            const unsigned char u = static_cast<unsigned char>(b);
            return u >= 32 && u < 128 && b != '&' && b != '<' && b != '>';
          }))
        m_Out += c;
      else
        CHTMLWriter::AppendEscapedContent(m_Out, TPLCSTR<char>(c));
      m_Out += "</td>";
    }
    line(2, "</tr>");
  }

private:
  // A line feed and the indent of an element at depth d below the table.
  void line(size_t d, std::string_view tag) {
    m_Out.append(m_Indent, 0, m_Indent.size() - 3 + d);
    m_Out += tag;
  }

  std::string &m_Out;
  std::string m_Indent; // a line feed and the tabs of a cell
  size_t m_Rows = 0;    // the head row's included
};
} // namespace

void CReport::OutputAvailFuncTable(CHTMLWriter &w) const {
  w.Text("h2", "Matrix Functions");
  CTableMarkup table(w, {"Function", "File"});
  for (auto &[id, a] : m_AvailFunc)
    table.row({a->Name, FormatPos(a->Pos)});
}

void CReport::OutputInstFuncTable(CHTMLWriter &w) const {
  w.Text("h2", "C Functions");
  CTableMarkup table(w, {"Name", "Matrix Func", "Output File", "Instantiated", "Call Stack"});
  for (auto &[id, f] : m_InstFunc) {
    auto a = f->AvailFunc.lock();
    table.row({f->CName, a ? a->Name : "", f->OutFile, FormatPos(f->Pos), f->formatCallStack()});
  }
}

std::vector<const CReport::SVariable *>
CReport::selectVariables(const variables_t &vars, const std::string &func,
                         std::optional<bool> parameter) const {
  std::vector<const SVariable *> out;
  auto byFunc = m_VarsByFunc.find(&vars);
  if (byFunc != m_VarsByFunc.end()) {
    auto it = byFunc->second.find(func);
    if (it != byFunc->second.end())
      for (const SVariable *v : it->second)
        if (!parameter || v->IsParameter == *parameter)
          out.push_back(v);
    return out;
  }
  for (auto &[id, v] : vars)
    if (v->Func == func && (!parameter || v->IsParameter == *parameter))
      out.push_back(v.get());
  return out;
}

bool CReport::HasVariableTable(const variables_t &vars, const std::string &func,
                               std::optional<bool> parameter) const {
  return !selectVariables(vars, func, parameter).empty();
}

void CReport::OutputVariableTable(CHTMLWriter &w, const variables_t &vars, const std::string &func,
                                  std::optional<bool> parameter) const {
  std::vector<const SVariable *> sel = selectVariables(vars, func, parameter);
  if (sel.empty()) {
    w.Content("None");
    return;
  }
  std::stable_sort(sel.begin(), sel.end(), [](const SVariable *a, const SVariable *b) {
    if (a->Func != b->Func)
      return a->Func < b->Func;
    return a->Name < b->Name;
  });
  CTableMarkup table(w, {"Func", "Name", "Matrix Data Type", "C Data Type", "Format", "Fixed",
                         "# Uses", "# Defs", "Memory", "ValRange", "Reference"});
  std::string refs;
  for (const SVariable *v : sel) {
    refs.clear();
    for (auto &r : v->Reference) {
      auto p = r.lock();
      if (!p)
        continue;
      if (!refs.empty())
        refs += ", ";
      refs += p->Name;
    }
    char numbers[3][24];
    auto number = [&](int k, uint64_t n) {
      return std::string_view(
          numbers[k], size_t(std::to_chars(numbers[k], numbers[k] + 24, n).ptr - numbers[k]));
    };
    table.row({v->Func, v->Name, v->MatrixType, v->CType, v->Format, v->Fixed ? "yes" : "no",
               number(0, v->Uses), number(1, v->Defs), number(2, v->Memory), v->ValRange, refs});
  }
}

void CReport::anchorLink(const SXMLOutput &out, CHTMLWriter &w, const std::string &page,
                         const std::string &id, const std::string &text) {
  if (page.empty() || page == out.CurrentPage) {
    w.AddAnchorLink(id, text);
    return;
  }
  w.AddStartTag(TPLCSTR<char>("a"), false);
  w.Attribute("href", page + "#" + id);
  w.Content(text);
  w.AddEndTag(TPLCSTR<char>("a"), false, false);
}

void CReport::OutputXML_OutFiles(SXMLOutput &out, CHTMLWriter &w) {
  w.Text("h2", "C Files");
  for (auto &[name, f] : m_OutFile) {
    w.spill();
    w.Text("h3", name);
    SFileContentAnnotate a;
    std::map<uint64_t, std::string> funcStart;
    if (f->Token)
      AnnotateOutToken(w, a, funcStart, f->Token);
    funcStart[f->Content.lineCount() + 1] = "";
    uint64_t first = 1;
    for (auto &[line, func] : funcStart) {
      std::vector<size_t> lines;
      for (uint64_t l = first; l < line; ++l)
        lines.push_back(size_t(l - 1));
      OutfileFileContent(w, f->Content, a, lines);
      first = std::max(first, line);
      if (func.empty())
        continue;
      w.Open("a");
      w.Attribute("name", "funcc_" + func);
      w.Close("a");
      w.Text("h4", func);
      auto inst = FindInstrFunc(func);
      if (!inst)
        continue;
      auto avail = inst->AvailFunc.lock();
      w.Open("p");
      w.Content("Matrix File: ");
      auto page = out.PageOfInstance.find(inst.get());
      anchorLink(out, w, page == out.PageOfInstance.end() ? "" : page->second, "funcm_" + func,
                 avail ? avail->Pos.getFileName() : "");
      w.Close("p");
    }
  }
}

// ---------------------------------------------------------------------------
// Function-instance sections

void CReport::OutputXML_InstFunc(SXMLOutput &out, CHTMLWriter &w) {
  w.Text("h2", "Functions");
  struct SClear {
    decltype(m_VarsByFunc) &Index;
    decltype(m_BlockTemplates) &Templates;
    ~SClear() {
      Index.clear();
      Templates.clear();
    }
  } clear{m_VarsByFunc, m_BlockTemplates};
  for (const variables_t *vars : {&m_MatrixVar, &m_CVar}) {
    auto &byFunc = m_VarsByFunc[vars];
    for (auto &[id, v] : *vars)
      byFunc[v->Func].push_back(v.get());
  }
  for (auto it = m_InstFunc.rbegin(); it != m_InstFunc.rend(); ++it) {
    OutputXML_InstFunc(out, w, it->second);
    w.spill();
  }
}

namespace {
// Two lanes of 64 bits fed two words at a time, each step a full 128-bit
// product folded: equal fingerprints of different data are out of reach,
// at a few instructions per token of a page.
class CFingerprint {
public:
  void add(uint64_t x, uint64_t y) {
    m_A = fold(m_A ^ x, y ^ 0xA0761D6478BD642Full);
    m_B = fold(m_B ^ y, x ^ 0xE7037ED1A0B428DBull);
  }
  // A position as two words, the sub index beside the line and column.
  static uint64_t lineCol(const SLineCol &p) { return uint64_t(p.Line) << 32 | uint32_t(p.Col); }
  void result(uint64_t (&out)[2]) const {
    out[0] = fold(m_A, 0x8EBC6AF09C88C6E3ull);
    out[1] = fold(m_B, 0x589965CC75374CC3ull);
  }

private:
  static uint64_t fold(uint64_t x, uint64_t y) {
    const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
    return uint64_t(p) ^ uint64_t(p >> 64);
  }
  uint64_t m_A = 0x243F6A8885A308D3ull, m_B = 0x13198A2E03707344ull;
};
} // namespace

void CReport::scriptInputs(const SXMLOutput &out, uint64_t (&inputs)[2]) const {
  // The records are taken by their stamps, not read: the phi dependencies
  // and the lattice records are filed by the ten thousand for a long
  // script. A file's tokens lie in a block that stays as it was made while
  // an instance holds it, so the block and its size stand for them, as
  // for the code block kept between writes; the tokens an instance added
  // are few and are read.
  CFingerprint h;
  auto sub = [](const SLineCol &p) { return uint64_t(uint16_t(p.LineSubIdx)); };
  auto stamp = [&](const auto &records) {
    const auto s = records.stamp();
    h.add(s.first, s.second);
  };
  // The sections in the order they are written, as OutputXML_InstFunc
  // reads them.
  static const std::string none;
  for (auto it = m_InstFunc.rbegin(); it != m_InstFunc.rend(); ++it) {
    const SInstFunc &f = *it->second;
    auto page = out.PageOfInstance.find(&f);
    if ((page == out.PageOfInstance.end() ? none : page->second) != out.CurrentPage)
      continue;
    auto avail = f.AvailFunc.lock();
    auto inFile = avail ? avail->InFile.lock() : nullptr;
    h.add(uint64_t(uint32_t(f.Id)), inFile ? 1 : 0);
    if (inFile)
      stamp(inFile->PhiDep);
    h.add(uint64_t(reinterpret_cast<uintptr_t>(f.FileTokens.get())),
          f.FileTokens ? f.FileTokens->size() : 0);
    h.add(f.Tokens.size(), 0);
    for (auto &[start, tok] : f.Tokens)
      h.add(CFingerprint::lineCol(start), sub(start) << 1 | (tok.kind == TokenType_Comment));
    stamp(f.SCCInfo);
  }
  h.result(inputs);
}

void CReport::OutputXML_SourceFieldset(CHTMLWriter &w, const std::string &name) const {
  const std::string g = "showflags_" + name;
  struct SSwitch {
    const char *Type, *Id, *Label;
  };
  static const SSwitch radios[] = {
      {"radio", "shownone", "Show none"},
      {"radio", "showsideeffects", "Show side effects"},
      {"radio", "showconstval", "Show constant values"},
      {"radio", "showconstvalrange", "Show value range analysis"},
      {"radio", "showconstmodulo", "Show modulo analysis"},
      {"checkbox", "showspecialcode", "Show pseudo statements"},
  };
  // A section per instance: with a plain name (a C name is), each switch's
  // attributes go out in one piece.
  const bool plain = std::all_of(g.begin(), g.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && u < 128 && c != '"' && c != '&' && c != '<' && c != '>';
  });
  // Each switch's attributes around the two copies of the name, laid out
  // once: a section appends five pieces per switch.
  struct SPieces {
    std::string Head, Mid, Tail;
  };
  static const std::vector<SPieces> pieces = [] {
    std::vector<SPieces> v;
    for (const SSwitch &s : radios) {
      SPieces p{std::string(" type=\"") + s.Type + "\" name=\"", "\" id=\"",
                std::string(s.Id) + "\" class=\"" + s.Id + "\""};
      if (&s == &radios[0])
        p.Tail += " checked=\"\"";
      v.push_back(std::move(p));
    }
    return v;
  }();
  auto attributes = [&](std::string &out, const SSwitch &s) {
    const SPieces &p = pieces[size_t(&s - radios)];
    out += p.Head;
    out += g;
    out += p.Mid;
    out += g;
    out += p.Tail;
  };
  std::string markup;
  auto viaWriter = [&](const SSwitch &s) {
    if (std::strcmp(s.Type, "checkbox") == 0)
      w.AddEmptyElementTag(TPLCSTR<char>("br"));
    w.Open("input");
    if (plain) {
      markup.clear();
      attributes(markup, s);
      w.RawAttributes(markup);
    } else {
      w.Attribute("type", s.Type);
      w.Attribute("name", g);
      w.Attribute("id", g + s.Id);
      w.Attribute("class", s.Id);
      if (&s == &radios[0])
        w.Attribute("checked", "");
    }
    w.AddEndTag(TPLCSTR<char>("input"), true, true);
    w.Content(s.Label);
  };
  // The first switch goes through the writer. With a plain name the others
  // (empty elements at its depth, their labels plain) are laid out after it
  // in one piece, as the writer writes them: each on a line of its own at
  // the indent the first one got.
  std::string indent;
  if (plain) {
    w.Open("input");
    const std::string_view d = w.document();
    constexpr std::string_view tag = "<input";
    const size_t nl = d.rfind('\n');
    if (nl != std::string_view::npos && d.size() >= nl + tag.size() &&
        d.substr(d.size() - tag.size()) == tag)
      indent = std::string(d.substr(nl, d.size() - tag.size() - nl));
    markup.clear();
    attributes(markup, radios[0]);
    w.RawAttributes(markup);
    w.AddEndTag(TPLCSTR<char>("input"), true, true);
    w.Content(radios[0].Label);
  }
  markup.clear();
  for (const SSwitch &s : radios) {
    if (plain && &s == &radios[0])
      continue;
    if (indent.empty()) {
      viaWriter(s);
      continue;
    }
    if (std::strcmp(s.Type, "checkbox") == 0) {
      markup += indent;
      markup += "<br/>";
    }
    markup += indent;
    markup += "<input";
    attributes(markup, s);
    markup += "/>";
    markup += s.Label;
  }
  if (!markup.empty())
    w.RawBuffer() += markup;
}

bool CReport::SInstFunc::hasShownBlock(const SAvailFunc *avail) const {
  const SShownBlock &b = ShownBlock;
  return b.Set && b.Avail == avail && b.FileTokens == FileTokens.get() &&
         b.FileTokenCount == (FileTokens ? FileTokens->size() : 0) &&
         b.AddedTokens == Tokens.size();
}

std::vector<SLineCol> CReport::SInstFunc::getTokenFromPos(const STokenPos &p) const {
  std::vector<SLineCol> out;
  bool found = false;
  forEachToken([&](const SLineCol &start, const SMatrixParserToken &tok) {
    if (start == p.Start)
      found = true;
    if (found && start < p.End && tok.kind != TokenType_Comment)
      out.push_back(start);
  });
  return out;
}

void CReport::makeBlockTemplate(SBlockTemplate &t, const std::vector<std::string> &block,
                                const SFileContentAnnotate &a, const std::string &id) {
  std::string text;
  for (const std::string &piece : block)
    text += piece;
  // Each span printed names the instance once in its class; the id is cut
  // out there. A name in the text itself (a comment) would be cut as well:
  // then the blocks are made one by one.
  const size_t printed =
      size_t(std::count_if(a.Starts.begin(), a.Starts.end(), [](const auto &s) { return s.Done; }));
  const std::string head = "codepos_if";
  const std::string name = head + id + "_";
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    pieces.emplace_back(text, from, at + head.size() - from);
    from = at + head.size() + id.size();
  }
  pieces.emplace_back(text, from, std::string::npos);
  if (pieces.size() == printed + 1)
    t.Pieces = std::move(pieces);
}

void CReport::OutputXML_InstFunc(SXMLOutput &out, CHTMLWriter &w,
                                 const std::shared_ptr<SInstFunc> &f) {
  auto avail = f->AvailFunc.lock();
  QTV_ASSERT(avail && "every instance comes from an available function");
  auto inFile = avail->InFile.lock();
  std::string title = avail->Name.empty() ? avail->Pos.getFileName() : avail->Name;
  if (f->CName != title)
    title += " (" + f->CName + ")";

  const std::string &page = out.PageOfInstance[f.get()];
  if (page != out.CurrentPage) {
    w.AddHeaderLink("h3", title, page + "#funcm_" + f->CName);
    return;
  }
  w.Open("a");
  w.Attribute("name", "funcm_" + f->CName);
  w.Close("a");
  w.Text("h3", title);
  if (auto caller = f->Caller.lock()) {
    w.Content("Caller: ");
    auto cp = out.PageOfInstance.find(caller.get());
    anchorLink(out, w, cp == out.PageOfInstance.end() ? "" : cp->second, "funcm_" + caller->CName,
               caller->CName);
  }
  if (f->Instantiated) {
    w.Content("C File: ");
    anchorLink(out, w, out.MainPage, "funcc_" + f->CName, f->OutFile);
  }
  w.Text("h5", (inFile ? inFile->Name : "") + " " + avail->Name);
  OutputXML_SourceFieldset(w, f->CName);

  // Every section of a page adds to the same variables, so the page's
  // scripts find the data of every instance on it.
  CScriptVariable *phi = nullptr;
  if (!out.KeptScripts) {
    phi = &w.ScriptVariable("PHIDep");
    phi->makeObject();
  }
  CScriptVariable &side = w.ScriptVariable("SideEffects");
  int32_t sideVector[4];
  for (int k = 0; k < 4; ++k)
    sideVector[k] = side.vectorOf(MatrixAST::to_string(MatrixAST::ESideEffects(k)));

  // The instance's tokens in order, with what the sections put on each;
  // the selector of each lies in one arena.
  using SShown = CReport::SInstFunc::SShownToken;
  std::vector<SShown> toks;
  const size_t tokenCount = (f->FileTokens ? f->FileTokens->size() : 0) + f->Tokens.size();
  // The selectors lie in the page's shared text: the script variables and
  // the code block's spans refer to them there instead of copying them.
  std::string &selectors = w.SharedText();
  if (selectors.capacity() - selectors.size() < 32 * tokenCount)
    selectors.reserve(std::max(selectors.size() + 32 * tokenCount, 2 * selectors.capacity()));
  // The code block's spans are those of the tokens, made on the way
  // unless the block shown before is still this instance's.
  const bool shown = f->hasShownBlock(avail.get());
  // An instance that shows its file as it is takes the block of another
  // such instance of its function, once one made it, with its own id.
  SBlockTemplate *tmpl = nullptr;
  if (!shown && avail->Instances.size() > 1 && f->Tokens.empty()) {
    SBlockTemplate &t = m_BlockTemplates[avail.get()];
    const size_t fileTokens = f->FileTokens ? f->FileTokens->size() : 0;
    if (t.Pieces.empty()) {
      t.FileTokens = f->FileTokens.get();
      t.FileTokenCount = fileTokens;
      t.Content = f->Content;
    }
    if (t.FileTokens == f->FileTokens.get() && t.FileTokenCount == fileTokens &&
        t.Content.sameTextAs(f->Content))
      tmpl = &t;
  }
  const bool fromTemplate = tmpl && !tmpl->Pieces.empty();
  SFileContentAnnotate a;
  if (!shown)
    toks.reserve(tokenCount);
  if (!shown && !fromTemplate) {
    a.Starts.reserve(tokenCount);
    a.Ends.reserve(tokenCount);
  }
  a.Shared = &selectors;
  // inPosClass makes them of letters, digits and '_' after the dot.
  a.SharedPlain = true;
  // The class of a token kind as a prefix of its spans' classes.
  uint8_t kindPrefix[16] = {};
  // The tokens and their selectors are those the block shown before was
  // made with: taken as they are, only moved to where they now lie.
  const size_t selectorsBase = selectors.size();
  if (shown) {
    CReport::SInstFunc::SShownBlock &kept = f->ShownBlock;
    QTV_ASSERT(selectorsBase + kept.Selectors.size() <= UINT32_MAX &&
               "a page's selectors take less than 4 GB");
    selectors += kept.Selectors;
    toks = std::move(kept.Tokens);
    for (SShown &t : toks)
      t.Off += uint32_t(selectorsBase);
  } else {
    CInPosClasses tokenClasses(f->Id);
    f->forEachToken([&](const SLineCol &start, const SMatrixParserToken &tok) {
      SShown &t = toks.emplace_back();
      t.Start = start;
      t.Comment = tok.kind == TokenType_Comment;
      const size_t off = selectors.size();
      QTV_ASSERT(off < UINT32_MAX && "a page's selectors take less than 4 GB");
      t.Off = uint32_t(off);
      selectors += tokenClasses.selector(start);
      QTV_ASSERT(selectors.size() - off <= UINT8_MAX && "a selector takes less than 256 bytes");
      t.Len = uint8_t(selectors.size() - off);
      if (fromTemplate)
        return;
      const int kind = int(tok.kind);
      const std::string_view piece = std::string_view(selectors).substr(off + 1, t.Len - 1);
      if (kind < 0 || kind >= 16) {
        a.addStart(start, {formatClassToken(tok.kind) + " ", piece});
      } else {
        if (kindPrefix[kind] == 0) {
          a.Prefixes.push_back(formatClassToken(tok.kind) + " ");
          kindPrefix[kind] = uint8_t(a.Prefixes.size());
        }
        a.addStart(start, kindPrefix[kind], off + 1, t.Len - 1);
      }
      a.addEnd(tok.end);
    });
  }

  // The code block needs the spans only: written first, they are released
  // before the page's variables take this instance's records.
  if (shown) {
    OutputCodeBlock(w, f->ShownBlock.Text);
    // Kept for one more write: a run writes its pages twice, and the room
    // is given back before the rest of the last page is made.
    f->ShownBlock = CReport::SInstFunc::SShownBlock();
  } else {
    std::vector<size_t> lines;
    for (const CPos &r : avail->Ranges) {
      // A range without lines has nothing to show.
      if (r.Begin.Line == 0 || r.End.Line < r.Begin.Line)
        continue;
      for (uint64_t l = r.Begin.Line; l <= r.End.Line; ++l)
        if (f->Content.hasLineAt(size_t(l - 1)))
          lines.push_back(size_t(l - 1));
    }
    CReport::SInstFunc::SShownBlock &block = f->ShownBlock;
    block = CReport::SInstFunc::SShownBlock();
    const std::string id = std::to_string(f->Id);
    if (fromTemplate) {
      std::string text;
      for (const std::string &piece : tmpl->Pieces) {
        if (&piece != &tmpl->Pieces.front())
          text += id;
        text += piece;
      }
      block.Text.push_back(std::move(text));
      OutputCodeBlock(w, block.Text);
    } else {
      OutfileFileContent(w, f->Content, a, lines, &block.Text);
    }
    if (tmpl && !fromTemplate)
      makeBlockTemplate(*tmpl, block.Text, a, id);
    block.Avail = avail.get();
    block.FileTokens = f->FileTokens.get();
    block.FileTokenCount = f->FileTokens ? f->FileTokens->size() : 0;
    block.AddedTokens = f->Tokens.size();
    block.Selectors.assign(selectors, selectorsBase, std::string::npos);
    block.Set = true;
    a = SFileContentAnnotate();
  }

  auto selectorOf = [&](const SShown &t) {
    return std::string_view(selectors).substr(t.Off, t.Len);
  };
  auto sharedOf = [&](const SShown &t) {
    return CScriptVariable::SShared{&selectors, t.Off, t.Len, /*Plain=*/true};
  };
  // What getTokenFromPos gives, as indices into toks. The extents asked
  // for come by their starts: the search goes on from the last one.
  auto forTokens = [&](std::vector<SShown>::iterator &from, const STokenPos &p, auto &&fn) {
    while (from != toks.end() && from->Start < p.Start)
      ++from;
    if (from == toks.end() || from->Start != p.Start)
      return;
    for (auto it = from; it != toks.end() && it->Start < p.End; ++it)
      if (!it->Comment)
        fn(size_t(it - toks.begin()));
  };

  if (inFile) {
    // The uses come in order; their definitions mostly lie on a line near.
    CInPosClasses useClasses(f->Id), defClasses(f->Id);
    // inPosClass makes the keys and texts of letters, digits and '_'.
    if (phi)
      for (auto &[use, def] : inFile->PhiDep)
        phi->setPlainText(useClasses.of(use), defClasses.of(def));
    auto from = toks.begin();
    for (auto &entry : inFile->SideEffects) {
      // A named copy: lambdas cannot capture structured bindings before C++20.
      const int32_t effect = int32_t(entry.second);
      forTokens(from, entry.first, [&](size_t i) { toks[i].Effect = effect; });
    }
    for (const SShown &t : toks) {
      if (t.Effect < 0)
        continue;
      if (t.Effect < 4)
        side.addItem(sideVector[t.Effect], sharedOf(t));
      else
        side.addItem(MatrixAST::to_string(MatrixAST::ESideEffects(t.Effect)), selectorOf(t));
    }
  }

  // The records of a page kept from the write before are there already.
  if (!out.KeptScripts) {
    std::vector<size_t> starts;
    auto from = toks.begin();
    // begin() sorts the records: it comes first.
    const auto records = f->SCCInfo.begin();
    QTV_ASSERT(f->SCCInfo.size() < UINT32_MAX && "an instance has less than 4 G records");
    for (auto rec = records; rec != f->SCCInfo.end(); ++rec) {
      starts.clear();
      forTokens(from, rec->first, [&](size_t i) { starts.push_back(i); });
      // A long extent keeps its first and last ten tokens.
      if (starts.size() > 25)
        starts.erase(starts.begin() + 10, starts.end() - 10);
      for (size_t i : starts)
        toks[i].SCC = uint32_t(rec - records) + 1;
    }
    auto recordOf = [&](const SShown &t) -> const SSCCInfo * {
      return t.SCC ? &records[t.SCC - 1].second : nullptr;
    };
    CScriptVariable &constVal = w.ScriptVariable("ConstVal");
    CScriptVariable &constRange = w.ScriptVariable("ConstValRange");
    CScriptVariable &constModulo = w.ScriptVariable("ConstModulo");
    // The vectors of each variable by their names, in the order shown.
    static const char *const valNames[3] = {"Yes", "Size", "No"};
    static const char *const stateNames[3] = {"Yes", "Half", "No"};
    int32_t valVectors[3], rangeVectors[3], moduloVectors[3];
    for (int k = 0; k < 3; ++k)
      valVectors[k] = constVal.vectorOf(valNames[k]);
    for (int k = 0; k < 3; ++k)
      rangeVectors[k] = constRange.vectorOf(stateNames[k]);
    for (int k = 0; k < 3; ++k)
      moduloVectors[k] = constModulo.vectorOf(stateNames[k]);
    auto vectorNamed = [](CScriptVariable &v, std::string_view name, const char *const(&names)[3],
                          const int32_t(&vectors)[3]) {
      for (int k = 0; k < 3; ++k)
        if (name == names[k])
          return vectors[k];
      return v.vectorOf(name);
    };
    // The index in those names of the text a record's state has, found
    // from the state; -1 where the text itself is asked for (a state that
    // has none).
    auto valIndex = [](const SSCCInfo &i) {
      return i.ConstValState > 0 ? 0 : i.ConstSizeState > 0 ? 1 : i.ConstValState == 0 ? 2 : -1;
    };
    auto stateIndex = [](int state) {
      return state == 2 ? 0 : state == 1 ? 1 : state == 0 ? 2 : -1;
    };
    CScriptVariable &sccVar = w.ScriptVariable("SCCInfo");
    sccVar.makeObject();
    {
      // Room for this instance's members and items, made at once.
      auto stateOf = [](std::string_view name, const char *const(&names)[3]) {
        for (int k = 0; k < 3; ++k)
          if (name == names[k])
            return k;
        return -1;
      };
      // Keys and items are the shared selectors.
      size_t count = 0;
      size_t valItems[3] = {}, rangeItems[3] = {}, moduloItems[3] = {};
      for (const SShown &t : toks) {
        const SSCCInfo *info = recordOf(t);
        if (!info)
          continue;
        ++count;
        int k = valIndex(*info);
        if (k >= 0 || (k = stateOf(info->formatConstVal(), valNames)) >= 0)
          ++valItems[k];
        k = stateIndex(info->ValRangeState);
        if (k >= 0 || (k = stateOf(info->formatConstValRange(), stateNames)) >= 0)
          ++rangeItems[k];
        k = stateIndex(info->ModuloState);
        if (k >= 0 || (k = stateOf(info->formatConstModulo(), stateNames)) >= 0)
          ++moduloItems[k];
      }
      sccVar.reserve(count, 0);
      for (int k = 0; k < 3; ++k) {
        constVal.reserveItemCount(valVectors[k], valItems[k]);
        constRange.reserveItemCount(rangeVectors[k], rangeItems[k]);
        constModulo.reserveItemCount(moduloVectors[k], moduloItems[k]);
      }
    }
    // Neighbouring tokens of one extent share its record: its texts are
    // made once and its JSON text is shared.
    const SSCCInfo *last = nullptr;
    size_t lastMember = 0;
    int32_t valVector = 0, rangeVector = 0, moduloVector = 0;
    for (const SShown &t : toks) {
      const SSCCInfo *info = recordOf(t);
      if (!info)
        continue;
      const CScriptVariable::SShared sel = sharedOf(t);
      if (info == last) {
        constVal.addItem(valVector, sel);
        constRange.addItem(rangeVector, sel);
        constModulo.addItem(moduloVector, sel);
        sccVar.shareValue(sel, lastMember);
        continue;
      }
      last = info;
      const int val = valIndex(*info), range = stateIndex(info->ValRangeState),
                modulo = stateIndex(info->ModuloState);
      valVector = val >= 0 ? valVectors[val]
                           : vectorNamed(constVal, info->formatConstVal(), valNames, valVectors);
      rangeVector = range >= 0 ? rangeVectors[range]
                               : vectorNamed(constRange, info->formatConstValRange(), stateNames,
                                             rangeVectors);
      moduloVector = modulo >= 0 ? moduloVectors[modulo]
                                 : vectorNamed(constModulo, info->formatConstModulo(), stateNames,
                                               moduloVectors);
      constVal.addItem(valVector, sel);
      constRange.addItem(rangeVector, sel);
      constModulo.addItem(moduloVector, sel);
      if (!info->Record.empty()) {
        lastMember = sccVar.setScriptText(sel, info->Record);
        continue;
      }
      using F = CScriptVariable::SField;
      const std::string dt = CDataType().formatShow(CDataType::ShowOpt_User);
      lastMember = sccVar.setRecord(sel.view(), {F("Id", info->Id), F("Val", ""), F("DT", dt),
                                                 F("Class", ""), F("ValRange", ""), F("Size", "")});
    }
  }

  // The tokens go with the block made on this write, as they were before
  // the sections put anything on them.
  if (!shown && f->ShownBlock.Set) {
    for (SShown &t : toks) {
      t.Off -= uint32_t(selectorsBase);
      t.SCC = 0;
      t.Effect = -1;
    }
    f->ShownBlock.Tokens = std::move(toks);
  }
  std::vector<SShown>().swap(toks);

  struct STable {
    const char *Heading;
    const variables_t *Vars;
    bool Parameter;
  };
  const STable tables[] = {{"Matrix Parameter", &m_MatrixVar, true},
                           {"Matrix Variables", &m_MatrixVar, false},
                           {"C Parameter", &m_CVar, true},
                           {"C Variables", &m_CVar, false}};
  for (const STable &t : tables) {
    if (!HasVariableTable(*t.Vars, f->CName, t.Parameter))
      continue;
    w.Text("h5", t.Heading);
    OutputVariableTable(w, *t.Vars, f->CName, t.Parameter);
  }
}

// ---------------------------------------------------------------------------
// Code annotation

const std::string &CReport::formatInPosClass(const std::shared_ptr<SInstFunc> &f,
                                             const SLineCol &p) {
  static const std::string none;
  if (p.Line == 0)
    return none;
  std::string &cls = f->PosClass[p];
  if (!cls.empty())
    return cls;
  char buf[96];
  cls = inPosClass(buf, f->Id, p);
  return cls;
}

std::string CReport::formatOutPosClass(CHTMLWriter &w, const CPos &pos) const {
  SLeafContext ctx;
  ctx.Writer = &w;
  char buf[128];
  return std::string(formatOutPosClass(ctx, pos, buf));
}

std::string_view CReport::formatOutPosClass(SLeafContext &ctx, const CPos &pos,
                                            char (&buf)[128]) const {
  if (!pos.isKnown())
    return {};
  // The class of the leaf before, whose tooltip is made already.
  if (ctx.LastLen && ctx.LastFile == pos.File.get() && ctx.LastBegin == pos.Begin &&
      ctx.LastEnd == pos.End)
    return std::string_view(ctx.LastClass, ctx.LastLen);
  // A position of a file the report does not hold gets no class.
  if (ctx.FileName != pos.File.get()) {
    auto in = m_InFile.find(*pos.File);
    if (in == m_InFile.end())
      return {};
    ctx.FileName = pos.File.get();
    ctx.File = in->second.get();
    ctx.QuotedName.clear();
    CScriptVariable::appendQuoted(ctx.QuotedName, *pos.File);
    ctx.QuotedName.pop_back();
  }
  const SInFile *file = ctx.File;
  // One class per leaf of the C text: formatted by hand.
  char *p = buf, *const e = buf + sizeof buf;
  auto word = [&](std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    p += t.size();
  };
  auto num = [&](auto v) { p = std::to_chars(p, e, v).ptr; };
  word("codepos_of");
  num(uint64_t(file->Id));
  word("_l");
  num(uint64_t(pos.Begin.Line));
  word("c");
  num(int32_t(pos.Begin.Col));
  word("_l");
  num(uint64_t(pos.End.Line));
  word("c");
  num(int32_t(pos.End.Col));
  const std::string_view cls(buf, size_t(p - buf));
  if (!ctx.Tips)
    ctx.Tips = &ctx.Writer->ScriptVariable("Pos");
  // Equal extents give equal texts: only the first is formatted, in its
  // quoted form in place: the file's name quoted once, the lines and
  // columns need no escape. The class is of letters, digits and '_'.
  ctx.Tips->setNewQuoted(
      cls,
      [&](std::string &quoted) {
        static const std::string lineFeed = [] {
          std::string q;
          CScriptVariable::appendQuoted(q, "\n");
          return q.substr(1, q.size() - 2);
        }();
        if (const SMappingInfo *m = file->getCustomMapping(pos)) {
          std::string text;
          AppendPos(text, pos);
          text += '\n';
          text += m->File;
          text += ' ';
          text += m->Map;
          text += '\n';
          CScriptVariable::appendQuoted(quoted, text);
          return;
        }
        quoted += ctx.QuotedName;
        AppendPosLines(quoted, pos);
        quoted += lineFeed;
        quoted += '"';
      },
      /*plainKey=*/true);
  std::memcpy(ctx.LastClass, cls.data(), cls.size());
  ctx.LastLen = cls.size();
  ctx.ClassLen = 0;
  ctx.LastFile = pos.File.get();
  ctx.LastBegin = pos.Begin;
  ctx.LastEnd = pos.End;
  return cls;
}

void CReport::AnnotateOutToken(CHTMLWriter &w, SFileContentAnnotate &a,
                               std::map<uint64_t, std::string> &funcStart,
                               const std::shared_ptr<SOutToken> &t) const {
  SLeafContext ctx;
  ctx.Writer = &w;
  annotateLeaves(ctx, a, funcStart, *t);
}

namespace {
// No byte of a class needs an escape in the attribute (eight bytes at a
// time: there is a span per token).
bool plainClass(std::string_view t) {
  constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  auto zeroByte = [](uint64_t w) { return (w - Ones) & ~w & Highs; };
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, sizeof w);
    if (zeroByte(w ^ (Ones * '"')) | zeroByte(w ^ (Ones * '<')) | zeroByte(w ^ (Ones * '>')) |
        zeroByte(w ^ (Ones * '&')))
      return false;
  }
  for (; i < t.size(); ++i)
    if (t[i] == '"' || t[i] == '<' || t[i] == '>' || t[i] == '&')
      return false;
  return true;
}

} // namespace

void CReport::annotateLeaves(SLeafContext &ctx, SFileContentAnnotate &a,
                             std::map<uint64_t, std::string> &funcStart,
                             const SOutToken &tok) const {
  const SOutToken *t = &tok;
  if (!t->isTerminal()) {
    if (t->Type == FunctionGroup)
      funcStart[t->Pos.Start.Line] = t->Str;
    // The tokens of a deep expression nest as deep as its tree.
    for (auto &c : t->Child)
      MatrixAST::withStack([&] { annotateLeaves(ctx, a, funcStart, *c); });
    return;
  }
  // Leaves are many: the class of each type is made, and checked for
  // bytes to escape, once.
  struct SLeafClass {
    std::string Text;
    bool Plain;
  };
  static const std::vector<SLeafClass> leafClass = [] {
    std::vector<SLeafClass> v;
    for (int k = 0; k < 12; ++k) {
      std::string c = "code " + formatClassToken(ETokenType(k));
      const bool plain = plainClass(c);
      v.push_back({std::move(c), plain});
    }
    return v;
  }();
  const bool known = t->Type >= 0 && t->Type < 12;
  SLeafClass other;
  if (!known) {
    other.Text = "code " + formatClassToken(t->Type);
    other.Plain = plainClass(other.Text);
  }
  const SLeafClass &leaf = known ? leafClass[size_t(t->Type)] : other;
  const std::string &cls = leaf.Text;
  char buf[128];
  std::string_view pos;
  if (t->SrcPos.isKnown())
    pos = formatOutPosClass(ctx, t->SrcPos, buf);
  QTV_ASSERT(t->Pos.Start < t->Pos.End && "t->Pos.Start < t->Pos.End");
  if (t->Str.size() == 1 && t->Str[0] == '\n')
    return;
  a.addEnd(t->Pos.End);
  // formatOutPosClass makes the position's class of letters, digits and '_'.
  const bool withPos = !pos.empty();
  uint8_t *prefix = known ? &ctx.KindPrefix[withPos][t->Type] : nullptr;
  if (prefix && !*prefix && a.Prefixes.size() < UINT8_MAX) {
    a.Prefixes.push_back(withPos ? cls + " " : cls);
    *prefix = uint8_t(a.Prefixes.size());
  }
  if (!prefix || !*prefix) {
    if (pos.empty())
      a.addStart(t->Pos.Start, {cls}, leaf.Plain);
    else
      a.addStart(t->Pos.Start, {cls, " ", pos}, leaf.Plain);
    return;
  }
  // The leaves of one extent mostly come in a row: its class is put into
  // the classes once for them all. The printer checks the prefix.
  if (withPos && !ctx.ClassLen) {
    ctx.ClassOff = a.Classes.size();
    a.Classes.append(pos);
    ctx.ClassLen = pos.size();
  }
  a.addStartInClasses(t->Pos.Start, *prefix, withPos ? ctx.ClassOff : 0, withPos ? ctx.ClassLen : 0,
                      /*plain=*/true);
}

namespace {
// A byte of the code text that is shown as it is.
bool plainByte(unsigned char c) {
  return c >= 32 && c <= 127 && c != '\t' && c != '<' && c != '>' && c != '&';
}

// The tail of a document laid out in place: a code block writes a few
// bytes per span boundary, so room is made ahead of them and the text cut
// to what was written once a line is done.
class CRoom {
public:
  explicit CRoom(std::string &s) : m_Text(s), m_At(s.data() + s.size()), m_End(m_At) {}
  CRoom(const CRoom &) = delete;
  CRoom &operator=(const CRoom &) = delete;
  ~CRoom() { m_Text.resize(size_t(m_At - m_Text.data())); }

  // Where k more bytes may be written; done() takes the end of what was.
  char *need(size_t k) {
    if (size_t(m_End - m_At) < k)
      grow(k);
    return m_At;
  }
  void done(char *end) { m_At = end; }
  void append(std::string_view t) {
    char *o = need(t.size());
    if (!t.empty()) // the data of an empty view may be null
      std::memcpy(o, t.data(), t.size());
    m_At = o + t.size();
  }

private:
  void grow(size_t k) {
    const size_t used = size_t(m_At - m_Text.data());
    m_Text.resize(used + std::max(k, size_t(1024)));
    m_At = m_Text.data() + used;
    m_End = m_Text.data() + m_Text.size();
  }

  std::string &m_Text;
  char *m_At;
  char *m_End;
};

// The entity of a byte that markup does not hold as it is, or nothing.
std::string_view entityOf(char c) {
  switch (c) {
  case '<':
    return "&lt;";
  case '>':
    return "&gt;";
  case '&':
    return "&amp;";
  default:
    return {};
  }
}

char *put(char *o, std::string_view t) {
  if (!t.empty()) // the data of an empty view may be null
    std::memcpy(o, t.data(), t.size());
  return o + t.size();
}

// The first entry of [from, last) at or after key, all entries before
// from lying before it: searched from from in steps that double, since
// the lines of a block come mostly in order, each near the one before.
template <class It> It lowerBoundFrom(It from, It last, const MatrixAST::SLineCol &key) {
  auto before = [](const auto &e, const MatrixAST::SLineCol &p) { return e.Pos < p; };
  for (size_t step = 1;; step *= 2) {
    if (size_t(last - from) <= step)
      return std::lower_bound(from, last, key, before);
    const It probe = from + std::ptrdiff_t(step);
    if (!before(*probe, key))
      return std::lower_bound(from, probe, key, before);
    from = probe + 1;
  }
}

// plain: both parts are known to need no escape.
void appendSpanStart(CRoom &out, std::pair<std::string_view, std::string_view> cls, bool plain) {
  static constexpr std::string_view open = "<span class=\"";
  // Classes are made of plain words: the escapes are for the odd one.
  if (plain || (plainClass(cls.first) && plainClass(cls.second))) {
    char *o = out.need(open.size() + cls.first.size() + cls.second.size() + 2);
    o = put(put(put(o, open), cls.first), cls.second);
    *o++ = '"';
    *o++ = '>';
    out.done(o);
    return;
  }
  // No byte takes more than six.
  char *o = out.need(open.size() + 6 * (cls.first.size() + cls.second.size()) + 2);
  o = put(o, open);
  for (std::string_view part : {cls.first, cls.second})
    for (char c : part) {
      if (c == '"')
        o = put(o, "&#x22;");
      else if (const std::string_view e = entityOf(c); !e.empty())
        o = put(o, e);
      else
        *o++ = c;
    }
  *o++ = '"';
  *o++ = '>';
  out.done(o);
}
} // namespace

void CReport::OutputCodeBlock(CHTMLWriter &w, const std::vector<std::string> &inner) {
  w.Open("div");
  w.Attribute("class", "codeblk");
  for (const std::string &piece : inner)
    w.RawPiece(piece);
  w.AddEndTag(TPLCSTR<char>("div"), false, false);
}

void CReport::OutfileFileContent(CHTMLWriter &w, const content_t &content, SFileContentAnnotate &a,
                                 const std::vector<size_t> &lines,
                                 std::vector<std::string> *inner) {
  w.Open("div");
  w.Attribute("class", "codeblk");
  // The block is written as markup of its own straight into the page: its
  // spans must not be indented, and there are many of them.
  std::string &out = w.RawBuffer();
  struct SCopy {
    CHTMLWriter &W;
    ~SCopy() { W.endCopy(); }
  } copy{w};
  if (inner)
    w.beginCopy(inner);
  // Token spans open now; an end without its start, or a start whose end
  // lies outside the block, must not unbalance the document.
  size_t open = 0;
  auto closeSpans = [&](CRoom &room, size_t n) {
    n = std::min(n, open);
    static constexpr std::string_view end = "</span>";
    char *o = room.need(n * end.size());
    for (size_t k = 0; k < n; ++k)
      o = put(o, end);
    room.done(o);
    open -= n;
  };
  a.sort();
  // A block has a span per token and few prefixes: each is checked once.
  std::vector<char> prefixPlain;
  for (const std::string &prefix : a.Prefixes)
    prefixPlain.push_back(plainClass(prefix));
  const auto endsEnd = a.Ends.end();
  const auto startsEnd = a.Starts.end();
  // Where the line before ended: every entry before the hints lies before
  // hintKey.
  bool hinted = false;
  SLineCol hintKey;
  auto endsHint = a.Ends.begin();
  auto startsHint = a.Starts.begin();
  // The lines at one index, in a list kept from line to line.
  std::vector<std::pair<int, std::string_view>> subLines;
  for (size_t line : lines) {
    subLines.clear();
    if (!content.forEachAt(
            line, [&](int sub, std::string_view text) { subLines.emplace_back(sub, text); }))
      throw std::out_of_range("map::at");
    const uint32_t lineNo = uint32_t(line + 1);
    for (const auto &[sub, lineText] : subLines) {
      CRoom room(out);
      const size_t openBefore = open;
      if (sub != 0)
        room.append("<span class=\"specialcode\">");
      const size_t size = lineText.size() + 2; // the text and two blanks
      // The spans of this line by column; those before its first column
      // neither open nor close, nor do those past its blanks, and entries
      // printed before (a line shown twice) count as gone.
      // The search goes on from the line before when this one lies after it.
      const SLineCol first(lineNo, sub, 1), past(lineNo, sub, int32_t(size) + 1);
      const bool onward = hinted && !(first < hintKey);
      auto ends = lowerBoundFrom(onward ? endsHint : a.Ends.begin(), endsEnd, first);
      auto starts = lowerBoundFrom(onward ? startsHint : a.Starts.begin(), startsEnd, first);
      const auto endsLine = lowerBoundFrom(ends, endsEnd, past);
      const auto startsLine = lowerBoundFrom(starts, startsEnd, past);
      hinted = true;
      hintKey = past;
      endsHint = endsLine;
      startsHint = startsLine;
      size_t written = 0; // characters of this line so far, tab blanks included
      // The characters of columns [from, to) and the blanks after the text:
      // plain runs in pieces, the others one by one.
      auto text = [&, lineText = lineText](size_t from, size_t to) {
        char *o = room.need(5 * (to - from)); // "&amp;" is the longest
        const size_t textEnd = std::min(to, lineText.size());
        for (size_t i = from; i < textEnd; ++i) {
          size_t j = i;
          while (j < textEnd && plainByte(static_cast<unsigned char>(lineText[j])))
            ++j;
          std::memcpy(o, lineText.data() + i, j - i);
          o += j - i;
          written += j - i;
          if (j == textEnd)
            break;
          i = j;
          if (lineText[j] == '\t') {
            const size_t n = written % 4 == 0 ? 4 : written % 4;
            std::memset(o, ' ', n);
            o += n;
            written += n;
            continue;
          }
          // Other control bytes and those above 127 show as a blank.
          const std::string_view e = entityOf(lineText[j]);
          o = e.empty() ? put(o, " ") : put(o, e);
          ++written;
        }
        for (size_t i = std::max(from, lineText.size()); i < to; ++i) {
          *o++ = ' ';
          ++written;
        }
        room.done(o);
      };
      // Each step is a column at which spans close and open, then the text
      // up to the next such column.
      for (size_t p = 0;;) {
        const int32_t col = int32_t(p + 1);
        size_t n = 0;
        for (; ends != endsLine && ends->Pos.Col == col; ++ends)
          if (!ends->Done) {
            ends->Done = true;
            ++n;
          }
        closeSpans(room, n);
        if (p == 0) {
          char *o = room.need(64);
          o = put(o, "<span class=\"linenumber\">");
          if (sub != 0)
            *o++ = '-';
          else
            o = std::to_chars(o, o + 24, uint64_t(lineNo)).ptr;
          room.done(put(o, "</span>"));
        }
        for (; starts != startsLine && starts->Pos.Col == col; ++starts) {
          if (starts->Done)
            continue;
          starts->Done = true;
          appendSpanStart(room, a.classOf(*starts),
                          starts->Plain &&
                              (starts->Prefix == 0 || prefixPlain[starts->Prefix - 1u]));
          ++open;
        }
        while (ends != endsLine && ends->Done)
          ++ends;
        while (starts != startsLine && starts->Done)
          ++starts;
        size_t next = size;
        if (ends != endsLine)
          next = size_t(ends->Pos.Col - 1);
        if (starts != startsLine)
          next = std::min(next, size_t(starts->Pos.Col - 1));
        text(p, next);
        if (next >= size)
          break;
        p = next;
      }
      room.append("\n");
      if (sub != 0) {
        // A pseudo line's own spans end with it, inside its element.
        closeSpans(room, open > openBefore ? open - openBefore : 0);
        room.append("</span>");
      }
    }
    // A block runs to megabytes: it goes out in pieces, so the buffer
    // stays small and hot instead of growing into fresh memory.
    w.spill();
  }
  {
    CRoom room(out);
    closeSpans(room, open);
  }
  w.endCopy();
  w.AddEndTag(TPLCSTR<char>("div"), false, false);
}
