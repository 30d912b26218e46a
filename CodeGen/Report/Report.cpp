#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Report/Report.h"

#include <algorithm>
#include <stdexcept>
#include <cctype>
#include <sstream>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using MatrixAST::CPos;

std::string FormatPos(const CPos &pos) {
  std::ostringstream os;
  os << pos;
  return os.str();
}

std::string CReport::SInstFunc::formatCallStack() const {
  if (auto c = Caller.lock())
    return c->formatCallStack() + " => " + CName;
  return CName;
}

void CReport::SetContentFromString(content_t &content, const std::string &text) {
  content.setText(text);
}

void CReport::AddInFile(const std::string &name, const std::filesystem::path &filePath,
                        const std::string &text) {
  auto f = std::make_shared<SInFile>();
  f->Id = m_InFile.size();
  f->Name = name;
  f->Path = filePath;
  SetContentFromString(f->Content, text);
  m_InFile[name] = f;
}

void CReport::AddInFile(const std::string &name, const std::filesystem::path &filePath,
                        const std::string &text, std::list<SMatrixParserToken> tokens) {
  AddInFile(name, filePath, text);
  auto &map = m_InFile[name]->Tokens;
  for (auto &t : tokens)
    map[t.begin] = t;
}

void CReport::AddOutFile(const CQTVPath &typedPath, const std::filesystem::path &filePath,
                         const std::string &text, std::shared_ptr<SOutToken> tree) {
  auto f = std::make_shared<SOutFile>();
  f->Path = filePath;
  SetContentFromString(f->Content, text);
  f->Token = std::move(tree);
  m_OutFile[typedPath.format()] = f;
}

std::shared_ptr<const CReport::SOutFile> CReport::GetOutFile(const std::string &name) const {
  auto it = m_OutFile.find(name);
  return it == m_OutFile.end() ? nullptr : it->second;
}

std::string CReport::GetContentSubstr(const content_t &content, const STokenPos &p) {
  QTV_ASSERT(p.Start.Line == p.End.Line && "Pos.Start.Line == Pos.End.Line");
  QTV_ASSERT(p.Start.Col < p.End.Col && "Pos.Start.Col < Pos.End.Col");
  auto line = content.find(p.Start.Line - 1, 0);
  if (!line)
    throw std::out_of_range("map::at");
  std::string text = std::string(*line) + "\n";
  size_t b = std::min(text.size(), (size_t)std::max(p.Start.Col - 1, 0));
  size_t e = std::min(text.size(), (size_t)std::max(p.End.Col - 1, 0));
  return text.substr(b, e - b);
}

std::vector<SMatrixParserToken> CReport::GetInputToken(const CPos &pos) const {
  std::vector<SMatrixParserToken> out;
  auto it = m_InFile.find(pos.getFileName());
  if (it == m_InFile.end())
    return out;
  auto &map = it->second->Tokens;
  for (auto t = map.lower_bound(pos.Begin); t != map.end() && !(pos.End < t->first); ++t)
    if (t->first.LineSubIdx == 0)
      out.push_back(t->second);
  return out;
}

std::shared_ptr<SOutToken> CReport::GetInputTokenOut(const CPos &pos) const {
  auto g = makeToken(CPos());
  auto it = m_InFile.find(pos.getFileName());
  if (it == m_InFile.end())
    return g;
  for (auto &k : GetInputToken(pos)) {
    std::string text = GetContentSubstr(it->second->Content, STokenPos{k.begin, k.end});
    auto t = makeToken(text, (ETokenType)k.kind);
    t->SrcPos = CPos(pos.File, k.begin, k.end, pos.Instance);
    g << t;
  }
  for (size_t i = 0; i < g->Child.size(); ++i) {
    auto &c = g->Child[i];
    c->SpaceBefore = 0;
    if (i == 0)
      continue;
    auto &c0 = g->Child[i - 1];
    if (c0->SrcPos.End.Line == c->SrcPos.Begin.Line) {
      c0->SpaceAfter = (int8_t)(c->SrcPos.Begin.Col - c0->SrcPos.End.Col);
      QTV_ASSERT(c0->SpaceAfter >= 0 && "c0->SpaceAfter >= 0");
    }
  }
  return g;
}

std::shared_ptr<const CReport::SInFile> CReport::GetInFile(const std::string &name) const {
  auto it = m_InFile.find(name);
  return it == m_InFile.end() ? nullptr : it->second;
}

void CReport::AddAvailFunc(const std::shared_ptr<MatrixAST::CFunction> &f) {
  auto a = std::make_shared<SAvailFunc>();
  a->Pos = f->Pos;
  a->Name = f->Name;
  auto it = m_InFile.find(f->Pos.getFileName());
  if (it != m_InFile.end())
    a->InFile = it->second;
  m_AvailFunc[f->Id] = a;
}

namespace {
// Id of the template an instance was made from.
int templateId(const MatrixAST::CFunction &f) {
  if (auto t = f.Template.lock())
    return t->Id;
  return f.OriginId;
}
} // namespace

void CReport::AddInstFunc(const std::shared_ptr<MatrixAST::CFunction> &f, const CPos &pos,
                          const std::shared_ptr<MatrixAST::CFunction> &caller) {
  auto r = std::make_shared<SInstFunc>();
  r->Id = f->Id;
  r->CName = f->getCName();
  r->Pos = pos;
  if (caller) {
    auto c = m_InstFunc.find(caller->Id);
    if (c != m_InstFunc.end())
      r->Caller = c->second;
  }
  auto a = m_AvailFunc.find(templateId(*f));
  if (a != m_AvailFunc.end()) {
    r->AvailFunc = a->second;
    a->second->Instances.push_back(r);
    if (auto in = a->second->InFile.lock())
      r->Content = in->Content;
  }
  m_InstFunc[f->Id] = r;
}

void CReport::DuplicateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &oldFunc,
                                const std::shared_ptr<MatrixAST::CFunction> &newFunc) {
  auto it = m_InstFunc.find(oldFunc->Id);
  if (it == m_InstFunc.end())
    return;
  auto r = std::make_shared<SInstFunc>(*it->second);
  r->AvailFunc.reset();
  auto a = m_AvailFunc.find(templateId(*newFunc));
  if (a != m_AvailFunc.end()) {
    r->AvailFunc = a->second;
    a->second->Instances.push_back(r);
  }
  m_InstFunc[newFunc->Id] = r;
}

void CReport::AddError(const CPos &pos, std::string kind, std::string message) {
  m_Error.push_back(SError{pos, std::move(kind), std::move(message)});
}

std::vector<std::pair<MatrixAST::CPos, std::string>>
CReport::GetInstantiationChain(int instance) const {
  // The main function's record has a call position without a file.
  std::vector<std::pair<MatrixAST::CPos, std::string>> chain;
  for (auto rec = GetInstFunc(instance); rec && rec->Pos.isKnown(); rec = rec->Caller.lock())
    chain.emplace_back(rec->Pos, rec->CName);
  return chain;
}

std::shared_ptr<CReport::SInstFunc> CReport::GetInstFunc(int id) const {
  auto it = m_InstFunc.find(id);
  return it == m_InstFunc.end() ? nullptr : it->second;
}

std::shared_ptr<CReport::SInstFunc> CReport::FindInstrFunc(const std::string &cName) const {
  for (auto &e : m_InstFunc)
    if (e.second->CName == cName)
      return e.second;
  return nullptr;
}

std::string CReport::GetInFileLine(const std::string &file, size_t line, int lineSubIdx) const {
  auto f = m_InFile.find(file);
  if (f == m_InFile.end() || line == 0)
    return "";
  auto t = f->second->Content.find(line - 1, lineSubIdx);
  if (!t)
    return "";
  std::string s(*t);
  while (!s.empty() && s.back() == '\r')
    s.pop_back();
  return s;
}

std::string CReport::GetInFileIntent(const std::string &file, size_t line, int col,
                                     int lineSubIdx) const {
  std::string l = GetInFileLine(file, line, lineSubIdx);
  std::string r;
  if (col == -1) {
    for (char c : l) {
      if (c != ' ' && c != '\t')
        break;
      r += c;
    }
    return r;
  }
  for (int i = 0; i < col - 1 && i < int(l.size()); ++i)
    r += (l[i] == '\t' || l[i] == ' ') ? l[i] : ' ';
  return r;
}

bool CReport::isEndOfLine(const std::string &file, SLineCol p) const {
  std::string l = GetInFileLine(file, p.Line, 0);
  while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back())))
    l.pop_back();
  return int64_t(p.Col) >= int64_t(l.size());
}

namespace {
// Tabs become blanks, then the leading white space goes; returns the count removed.
size_t normaliseLine(std::string &s) {
  std::replace(s.begin(), s.end(), '\t', ' ');
  size_t d = 0;
  while (d < s.size() && std::isspace(static_cast<unsigned char>(s[d])))
    ++d;
  s.erase(0, d);
  return d;
}
} // namespace

std::string CReport::FormatInFileCutout(const CPos &pos, std::string prefix, const char *markStart,
                                        const char *markEnd) const {
  if (!pos.isComplete())
    return "";
  SLineCol s = pos.Begin, e = pos.End;
  const bool marks = markStart && markEnd;
  const std::string &file = *pos.File;

  if (s.Line != e.Line && isEndOfLine(file, s))
    s = SLineCol(s.Line + 1, 1);

  if (s.Line != e.Line) {
    std::string l1 = GetInFileLine(file, s.Line, 0);
    std::string l2 = GetInFileLine(file, e.Line, 0);
    if (l1.empty() || l2.empty())
      return "";
    normaliseLine(l1);
    normaliseLine(l2);
    auto excerpt = [&](const std::string &t) {
      return marks ? prefix + markStart + t + markEnd : prefix + "> " + t;
    };
    std::string r = excerpt(l1) + "\n";
    if (e.Line - s.Line > 2)
      r += excerpt("  ...") + "\n";
    r += excerpt(l2) + "\n";
    return r;
  }

  std::string t = GetInFileLine(file, s.Line, 0);
  if (t.empty())
    return "";
  const int64_t d = int64_t(normaliseLine(t));
  int64_t sc = int64_t(s.Col) - d, ec = int64_t(e.Col) - d;
  const int64_t len = int64_t(t.size());
  if (marks) {
    int64_t a = s.Col == 0 ? 0 : std::min(sc - 1, len);
    int64_t b = std::min(ec - 1, len);
    if (a < 0)
      a = len;
    if (b < 0)
      b = len;
    if (a != b) {
      t.insert(size_t(b), markEnd);
      t.insert(size_t(a), markStart);
    }
    return prefix + t + "\n";
  }
  std::string r = prefix + t + "\n" + prefix;
  if (sc > 1)
    r += std::string(size_t(sc - 1), ' ');
  if (sc == ec)
    r += "^";
  else if (ec > sc)
    r += std::string(size_t(ec - sc), '~');
  return r + "\n";
}

void CReport::Output() {
  // The report pages are written by the report writers, which come later.
}

// --- variable records (begin) ---
void CReport::AddMatrixVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var) {
  auto record = std::make_shared<SVariable>();
  SetVariable(record.get(), var.get());
  m_MatrixVar[var->Id] = record;
}

void CReport::SetVariable(SVariable *record, MatrixAST::CVariable *var) const {
  record->Name = var->getDisplayName();
  std::shared_ptr<MatrixAST::CNode> node = var->getParentNode();
  while (node && !dynamic_cast<MatrixAST::CFunction *>(node.get()))
    node = node->getParentNode();
  if (!node) {
    record->Func = "<GLOBAL>";
  } else {
    auto it = m_InstFunc.find(node->Id);
    if (it != m_InstFunc.end()) {
      record->InstFunc = it->second;
      record->Func = it->second->CName;
    }
  }
  record->CType = var->getDT().formatShow(CDataType::ShowOpt_C);
  const CDataType &cls = var->Format->SourceDataType;
  if (cls.getType() > CDataType::DataType_Invalid && m_Context)
    record->MatrixType = cls.formatClassNameComplex(m_Context->getOptions().InputLanguage);
  record->Format = var->getSize().format();
  record->Memory = uint64_t(var->getMemConsumption());
  record->Fixed = var->Fixed;
  record->Uses = var->Uses.size();
  record->Defs = var->Defs.size();
  record->ValRange = var->getVR().format();
  record->IsParameter = !var->ParamInExp.expired() || !var->ParamOutExp.expired();
}
// --- variable records (end) ---
// --- report pages (begin) ---
std::string CReport::getReportFileName(const std::string &name) const {
  std::string file = m_Context->getTargetName();
  if (!name.empty())
    file += "-" + name;
  return file + ".html";
}
// --- report pages (end) ---
