#include "CodeGen/Report/Report.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/ScriptVariable.h"
#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Misc/TempOutputFile.h"

using MatrixAST::CPos;
namespace fs = std::filesystem;

void AppendPos(std::string &s, const CPos &pos) {
  // What writing the position to a stream gives, without a stream: the
  // report formats one per distinct extent of the program, the part after
  // the file name laid out first and appended in one piece.
  if (!pos.isKnown())
    return;
  s += *pos.File;
  AppendPosLines(s, pos);
}

void AppendPosLines(std::string &s, const CPos &pos) {
  if (pos.Begin.Line == 0)
    return;
  char buf[64];
  char *o = buf, *const e = buf + sizeof buf;
  // A number's room ends before its separator's, which the compiler then
  // sees stays inside the buffer.
  auto num = [&](auto v, char separator) {
    o = std::to_chars(o, e - 1, v).ptr;
    *o++ = separator;
  };
  *o++ = '(';
  if (pos.End.Line != pos.Begin.Line) {
    num(uint64_t(pos.Begin.Line), '-');
    num(uint64_t(pos.End.Line), ')');
  } else if (pos.Begin.Col != 0) {
    num(uint64_t(pos.Begin.Line), ':');
    num(int(pos.Begin.Col), '-');
    num(int(pos.End.Col), ')');
  } else {
    num(uint64_t(pos.Begin.Line), ')');
  }
  s.append(buf, size_t(o - buf));
}

std::string FormatPos(const CPos &pos) {
  std::string s;
  AppendPos(s, pos);
  return s;
}

// ---------------------------------------------------------------------------
// Records

CReport::SInFile::SInFile() : TokenBlock(std::make_shared<token_list_t>()), Tokens(*TokenBlock) {
  CustomMapping.emplace(SLineCol(0, 0, 0), SMappingInfo());
}

const CReport::SMappingInfo *CReport::SInFile::getCustomMapping(const CPos &pos) const {
  auto it = CustomMapping.upper_bound(pos.Begin);
  if (it == CustomMapping.begin())
    return nullptr;
  --it;
  const SMappingInfo &m = it->second;
  // Only the last region that starts before pos counts: an enclosing one
  // that started earlier does not, once an inner one lies between.
  if (!m.Pos.File || m.Pos.File != pos.File)
    return nullptr;
  if (pos.Begin < m.Pos.Begin || m.Pos.End < pos.End)
    return nullptr;
  return &m;
}

size_t CReport::SInstFunc::tokenCount() const {
  size_t n = 0;
  forEachToken([&](const SLineCol &, const SMatrixParserToken &) { ++n; });
  return n;
}

std::string CReport::SInstFunc::formatCallStack() const {
  if (auto c = Caller.lock())
    return c->formatCallStack() + " => " + CName;
  return CName;
}

namespace {
// "No", "Half" or "Yes" for 0, 1 or 2 of something known.
std::string_view formatState(int state) {
  switch (state) {
  case 0:
    return "No";
  case 1:
    return "Half";
  case 2:
    return "Yes";
  default:
    QTV_ASSERT(false);
    return "";
  }
}
} // namespace

void CReport::SSCCInfo::setRecord(CTextArena &texts, std::string_view val, std::string_view dt,
                                  std::string_view cls, std::string_view valRange,
                                  std::string_view size, std::string_view debug) {
  std::string record;
  appendRecord(record, Id, val, dt, cls, valRange, size, debug);
  Record = texts.append(record);
}

void CReport::SSCCInfo::appendRecord(std::string &out, int id, std::string_view val,
                                     std::string_view dt, std::string_view cls,
                                     std::string_view valRange, std::string_view size,
                                     std::string_view debug) {
  using F = CScriptVariable::SField;
  std::string json;
  if (debug.empty())
    CScriptVariable::appendRecord(json, {F("Id", id), F("Val", val), F("DT", dt), F("Class", cls),
                                         F("ValRange", valRange), F("Size", size)});
  else
    CScriptVariable::appendRecord(json,
                                  {F("Id", id), F("Val", val), F("DT", dt), F("Class", cls),
                                   F("ValRange", valRange), F("Size", size), F("Debug", debug)});
  CScriptVariable::appendScriptForm(out, json);
}

namespace {
// The pieces of a record before each value and after the last, each in a
// slot of a fixed size, so that a record is laid out with copies of that
// size instead of calls.
struct SRecordHeads {
  static constexpr size_t Width = 16;
  static constexpr size_t Count = 8; // seven fields and the tail
  char Text[Count][Width] = {};
  uint8_t Len[Count] = {};
  SRecordHeads() {
    static constexpr std::string_view heads[Count] = {
        "{\n\t\t\"Id\":\t",       ",\n\t\t\"Val\":\t",
        ",\n\t\t\"DT\":\t",       ",\n\t\t\"Class\":\t",
        ",\n\t\t\"ValRange\":\t", ",\n\t\t\"Size\":\t",
        ",\n\t\t\"Debug\":\t",    "\n\t}"};
    for (size_t k = 0; k < Count; ++k) {
      QTV_ASSERT(heads[k].size() <= Width && "a record's head takes at most 16 bytes");
      std::memcpy(Text[k], heads[k].data(), heads[k].size());
      Len[k] = uint8_t(heads[k].size());
    }
  }
};

// Inline: asked twice per record.
[[gnu::always_inline]] inline const SRecordHeads &recordHeads() {
  static const SRecordHeads heads;
  return heads;
}

[[gnu::always_inline]] inline char *putHead(char *o, const SRecordHeads &heads, size_t k) {
  std::memcpy(o, heads.Text[k], SRecordHeads::Width);
  return o + heads.Len[k];
}

// A record's first head, its id and `count` fields, each after its head:
// heads and the id are copied at their slots' size, the room holding a
// slot's size beyond the text.
[[gnu::always_inline]] inline char *putRecordFields(char *o, const SRecordHeads &heads,
                                                    const char (&id)[SRecordHeads::Width],
                                                    size_t idLen, const std::string_view *values,
                                                    size_t count) {
  o = putHead(o, heads, 0);
  std::memcpy(o, id, sizeof id);
  o += idLen;
  for (size_t k = 0; k < count; ++k) {
    o = putHead(o, heads, k + 1);
    if (!values[k].empty()) // the data of an empty view may be null
      std::memcpy(o, values[k].data(), values[k].size());
    o += values[k].size();
  }
  return o;
}
} // namespace

void CReport::SSCCInfo::setQuotedRecord(CTextArena &texts, std::string_view val,
                                        std::string_view dt, std::string_view cls,
                                        std::string_view valRange, std::string_view size,
                                        std::string_view debug) {
  // The layout of CScriptVariable::appendRecord: a member at level 1. It
  // holds no byte a script changes, so the record is in the script's form
  // as its fields are. A record per expression: it is laid out in its
  // place in the arena.
  static const SRecordHeads heads;
  char id[SRecordHeads::Width];
  const size_t idLen = size_t(std::to_chars(id, id + sizeof id, Id).ptr - id);
  const std::string_view values[] = {val, dt, cls, valRange, size, debug};
  const size_t count = debug.empty() ? 5 : 6;
  size_t total = heads.Len[0] + idLen + heads.Len[SRecordHeads::Count - 1];
  for (size_t k = 0; k < count; ++k)
    total += heads.Len[k + 1] + values[k].size();
  char *const start = texts.room(total + SRecordHeads::Width);
  char *o = putRecordFields(start, heads, id, idLen, values, count);
  o = putHead(o, heads, SRecordHeads::Count - 1);
  QTV_ASSERT(size_t(o - start) == total && "a record takes the size counted");
  Record = texts.keep(total);
}

char *CReport::SSCCInfo::startQuotedRecord(CTextArena &texts, std::string_view val,
                                           std::string_view dt, std::string_view cls,
                                           std::string_view valRange, std::string_view size,
                                           size_t debugRoom) {
  // setQuotedRecord's layout, the debug notes left to the caller.
  const SRecordHeads &heads = recordHeads();
  char id[SRecordHeads::Width];
  const size_t idLen = size_t(std::to_chars(id, id + sizeof id, Id).ptr - id);
  const std::string_view values[] = {val, dt, cls, valRange, size};
  size_t total = heads.Len[0] + idLen + heads.Len[6] + debugRoom + heads.Len[7];
  for (size_t k = 0; k < 5; ++k)
    total += heads.Len[k + 1] + values[k].size();
  char *o = putRecordFields(texts.room(total + SRecordHeads::Width), heads, id, idLen, values, 5);
  return putHead(o, heads, 6);
}

void CReport::SSCCInfo::finishQuotedRecord(CTextArena &texts, char *end) {
  const SRecordHeads &heads = recordHeads();
  // The room holds a slot's size beyond the notes' largest size.
  std::memcpy(end, heads.Text[SRecordHeads::Count - 1], SRecordHeads::Width);
  Record = texts.keepTo(end + heads.Len[SRecordHeads::Count - 1]);
}

void CReport::SSCCInfo::appendQuoted(std::string &out, std::string_view text) {
  CScriptVariable::appendScriptQuoted(out, text);
}

std::string_view CReport::SSCCInfo::formatConstVal() const {
  if (ConstValState > 0)
    return "Yes";
  if (ConstSizeState > 0)
    return "Size";
  if (ConstValState == 0)
    return "No";
  QTV_ASSERT(false);
  return "";
}

std::string_view CReport::SSCCInfo::formatConstValRange() const {
  return formatState(ValRangeState);
}

std::string_view CReport::SSCCInfo::formatConstModulo() const { return formatState(ModuloState); }

void CReport::SetContentFromString(content_t &content, const std::string &text) {
  content.setText(text);
}

// ---------------------------------------------------------------------------
// Collection

void CReport::AddInFile(const std::string &name, const fs::path &filePath,
                        const std::string &text) {
  AddInFile(name, filePath, text, token_list_t());
}

namespace {
// Puts the records in the order of their starts; of two at one start (a
// blank's separator and the element after it) the later stays.
void keepLastPerStart(CReport::token_list_t &tokens) {
  auto before = [](const SMatrixParserToken &a, const SMatrixParserToken &b) {
    return a.begin < b.begin;
  };
  if (!std::is_sorted(tokens.begin(), tokens.end(), before))
    std::stable_sort(tokens.begin(), tokens.end(), before);
  // Iterators, not indexes: each index into the deque looks up its block.
  // Until the first pair at one start, the records stay where they are.
  auto kept = tokens.begin(), last = tokens.end();
  for (auto it = tokens.begin(); it != tokens.end(); ++it) {
    if (last != tokens.end() && !before(*last, *it)) {
      *last = *it;
      continue;
    }
    if (kept != it)
      *kept = *it;
    last = kept;
    ++kept;
  }
  tokens.erase(kept, tokens.end());
}
} // namespace

void CReport::AddInFile(const std::string &name, const fs::path &filePath, const std::string &text,
                        token_list_t tokens, bool oneEachInOrder) {
  auto f = std::make_shared<SInFile>();
  f->Id = m_InFile.size();
  f->Name = name;
  f->Path = filePath;
  SetContentFromString(f->Content, text);
  if (!oneEachInOrder)
    keepLastPerStart(tokens);
  f->Tokens = std::move(tokens);
  m_InFile[name] = f;
  m_LastInName = nullptr;
}

void CReport::AddOutFile(const CQTVPath &typedPath, const fs::path &filePath,
                         const std::string &text, std::shared_ptr<SOutToken> tree) {
  auto f = std::make_shared<SOutFile>();
  f->Path = filePath;
  SetContentFromString(f->Content, text);
  f->Token = std::move(tree);
  m_OutFile[typedPath.format()] = f;
}

std::shared_ptr<CReport::SInFile> CReport::findInFile(const CPos &pos) const {
  auto it = m_InFile.find(pos.getFileName());
  return it == m_InFile.end() ? nullptr : it->second;
}

CReport::SInFile *CReport::inFileOf(const CPos &pos) {
  const std::string *name = pos.File.get();
  if (name && name == m_LastInName)
    return m_LastInFile;
  auto it = m_InFile.find(pos.getFileName());
  SInFile *file = it == m_InFile.end() ? nullptr : it->second.get();
  if (name) {
    m_LastInName = name;
    m_LastInFile = file;
  }
  return file;
}

void CReport::AddAvailFunc(const std::shared_ptr<MatrixAST::CFunction> &f) {
  auto a = std::make_shared<SAvailFunc>();
  a->Pos = f->Pos;
  a->Ranges = f->DeclPos;
  a->Name = f->Name;
  if (auto in = findInFile(f->Pos))
    a->InFile = in;
  m_AvailFunc[f->Id] = a;
}

namespace {
// Id of the function an instance was made from.
int originId(const MatrixAST::CFunction &f) {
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
  if (caller)
    if (auto c = GetInstFunc(caller->Id))
      r->Caller = c;
  if (auto a = GetAvailFunc(originId(*f))) {
    r->AvailFunc = a;
    a->Instances.push_back(r);
    if (auto in = a->InFile.lock()) {
      r->Content = in->Content;
      r->FileTokens = in->TokenBlock;
    }
  }
  m_InstFunc[f->Id] = r;
}

void CReport::DuplicateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &oldFunc,
                                const std::shared_ptr<MatrixAST::CFunction> &newFunc) {
  auto old = GetInstFunc(oldFunc->Id);
  if (!old)
    return;
  auto r = std::make_shared<SInstFunc>(*old);
  r->ShownBlock = SInstFunc::SShownBlock();
  r->AvailFunc.reset();
  if (auto a = GetAvailFunc(originId(*newFunc))) {
    r->AvailFunc = a;
    a->Instances.push_back(r);
  }
  m_InstFunc[newFunc->Id] = r;
}

void CReport::UpdateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &Func) {
  QTV_ASSERT(this->m_InstFunc.count(Func->Id) && "Function not found, maybe set anonymous?");
  SInstFunc &r = *m_InstFunc[Func->Id];
  r.CName = Func->getCName();
  r.OutFile = Func->OutputFile;
  if (r.OutFile == "<default>" && m_Context)
    r.OutFile = m_Context->getMainOutFile();
  r.Instantiated = true;
}

void CReport::AddMatrixVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var) {
  auto record = std::make_shared<SVariable>();
  SetVariable(record.get(), var.get());
  m_MatrixVar[var->Id] = record;
}

void CReport::AddCVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var) {
  auto record = std::make_shared<SVariable>();
  SetVariable(record.get(), var.get());
  m_CVar[var->Id] = record;
}

void CReport::SetVariable(SVariable *record, MatrixAST::CVariable *var) const {
  record->Name = var->getDisplayName();
  // Told by the class cache: every variable of every phase's table passes
  // here, and a run-time type walk per scope is most of what a row costs.
  auto node = var->findParent<MatrixAST::CFunction>();
  if (!node) {
    record->Func = "<GLOBAL>";
  } else if (auto inst = GetInstFunc(node->Id)) {
    record->InstFunc = inst;
    record->Func = inst->CName;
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

void CReport::LinkVariables(MatrixAST::plain_ptr<MatrixAST::CVariable> newVar,
                            MatrixAST::plain_ptr<MatrixAST::CVariable> from) {
  m_VarLink[newVar->Id] = from->Id;
}

void CReport::UpdateSideEffects(MatrixAST::CNode *node, MatrixAST::ESideEffects cls) {
  const CPos &pos = node->Pos;
  if (!pos.isComplete())
    return;
  if (SInFile *in = inFileOf(pos))
    in->SideEffects.add(STokenPos{pos.Begin, pos.End}, cls);
}

void CReport::AddPhiDependency(MatrixAST::CNode *def, MatrixAST::CNode *use) {
  if (!def->Pos.isComplete())
    return;
  if (SInFile *in = inFileOf(def->Pos))
    in->PhiDep.add(use->Pos.Begin, def->Pos.Begin);
}

void CReport::UpdateSCCInfo(MatrixAST::plain_ptr<MatrixAST::CNode> func,
                            MatrixAST::plain_ptr<MatrixAST::CNode> node, const SSCCInfo &info) {
  const CPos &pos = node->Pos;
  if (!pos.isComplete())
    return;
  if (auto inst = GetInstFunc(func->Id))
    inst->SCCInfo.add(STokenPos{pos.Begin, pos.End}, SSCCInfo(info));
}

void CReport::UpdateSCCInfo(SInstFunc &inst, const MatrixAST::CNode &node, SSCCInfo &&info) {
  const CPos &pos = node.Pos;
  if (!pos.isComplete())
    return;
  inst.SCCInfo.add(STokenPos{pos.Begin, pos.End}, std::move(info));
}

void CReport::AddGeneratedFunc(const std::string &name, const CDataType &ret,
                               const std::vector<CDataType> &params) {
  m_GeneratedFunc[name] = SGeneratedFunc{ret, params};
}

void CReport::AddError(const CPos &pos, std::string kind, std::string message) {
  m_Error.push_back(SError{pos, std::move(kind), std::move(message)});
}

void CReport::AddCustomMapping(const CPos &pos, const std::string &file, const std::string &map) {
  if (auto in = findInFile(pos))
    in->CustomMapping[pos.Begin] = SMappingInfo{pos, file, map};
}

void CReport::AddSpecialLine(const std::shared_ptr<MatrixAST::CFunction> &f,
                             const std::string &fileName, size_t Line, int LineSubIdx,
                             const std::string &text,
                             const std::vector<SMatrixParserToken> &tokens) {
  (void)fileName; // the instance's own copy of its file is meant
  auto s = GetInstFunc(f->Id);
  if (!s)
    return;
  QTV_ASSERT(Line > 0);
  if (s->Content.find(Line - 1, LineSubIdx))
    qtv_assert_impl("f->Content[Line - 1].count(LineSubIdx) == 0", __FILE__, __LINE__,
                    (const MatrixAST::CNode *)nullptr);
  s->Content.setLine(Line - 1, LineSubIdx, text);
  for (auto &t : tokens)
    s->Tokens[t.begin] = t;
  // The block shown before lacks the line.
  s->ShownBlock = SInstFunc::SShownBlock();
}

int CReport::GetSpecialLineIdx(const std::shared_ptr<MatrixAST::CFunction> &f, size_t line,
                               int idx) {
  auto s = GetInstFunc(f->Id);
  if (!s || line == 0)
    return idx;
  while (s->Content.find(line - 1, idx))
    idx += idx >= 0 ? 1 : -1;
  return idx;
}

// ---------------------------------------------------------------------------
// Queries

std::shared_ptr<const CReport::SInFile> CReport::GetInFile(const std::string &name) const {
  auto it = m_InFile.find(name);
  return it == m_InFile.end() ? nullptr : it->second;
}

std::shared_ptr<const CReport::SOutFile> CReport::GetOutFile(const std::string &name) const {
  auto it = m_OutFile.find(name);
  return it == m_OutFile.end() ? nullptr : it->second;
}

std::shared_ptr<CReport::SAvailFunc> CReport::GetAvailFunc(int id) const {
  auto it = m_AvailFunc.find(id);
  return it == m_AvailFunc.end() ? nullptr : it->second;
}

std::shared_ptr<CReport::SInstFunc> CReport::GetInstFunc(int id) const {
  auto it = m_InstFunc.find(id);
  return it == m_InstFunc.end() ? nullptr : it->second;
}

std::vector<std::pair<CPos, std::string>> CReport::GetInstantiationChain(int instance) const {
  // The main function's record has a call position without a file.
  std::vector<std::pair<CPos, std::string>> chain;
  for (auto rec = GetInstFunc(instance); rec && rec->Pos.isKnown(); rec = rec->Caller.lock())
    chain.emplace_back(rec->Pos, rec->CName);
  return chain;
}

std::shared_ptr<CReport::SInstFunc> CReport::FindInstrFunc(const std::string &cName) const {
  for (auto &e : m_InstFunc)
    if (e.second->CName == cName)
      return e.second;
  return nullptr;
}

CQBAnyVar CReport::GetGeneratedFuncStats() const {
  CQBAnyVar r;
  r.setHash();
  for (auto &[name, g] : m_GeneratedFunc) {
    CQBAnyVar &e = r(TPLCSTR<char>(name.c_str()));
    e("Return").setString(TPLCSTR<char>(g.ReturnType.formatShow(CDataType::ShowOpt_C).c_str()));
    if (g.ParamTypes.empty())
      continue;
    CQBAnyVar &params = e("Param");
    for (auto &p : g.ParamTypes)
      params.newArrayElement().setString(TPLCSTR<char>(p.formatShow(CDataType::ShowOpt_C).c_str()));
  }
  return r;
}

// ---------------------------------------------------------------------------
// Text of files and tokens

std::string CReport::GetContentSubstr(const content_t &content, const STokenPos &p) {
  QTV_ASSERT(p.Start.Line == p.End.Line && "Pos.Start.Line == Pos.End.Line");
  QTV_ASSERT(p.Start.Col < p.End.Col && "Pos.Start.Col < Pos.End.Col");
  auto line = content.find(p.Start.Line - 1, 0);
  if (!line)
    throw std::out_of_range("map::at");
  return lineSubstr(*line, p);
}

std::string CReport::lineSubstr(std::string_view line, const STokenPos &p) {
  // The extent of the line and its line feed: one past the line is cut at
  // the line feed.
  const size_t withFeed = line.size() + 1;
  const size_t b = std::min(withFeed, (size_t)std::max(p.Start.Col - 1, 0));
  const size_t e = std::min(withFeed, (size_t)std::max(p.End.Col - 1, 0));
  if (b >= e)
    return {};
  std::string text(line.substr(b, e - b));
  if (e == withFeed)
    text += '\n';
  return text;
}

std::vector<SMatrixParserToken> CReport::GetInputToken(const CPos &pos) const {
  std::vector<SMatrixParserToken> out;
  auto in = findInFile(pos);
  if (!in)
    return out;
  auto &list = in->Tokens;
  auto t = std::lower_bound(
      list.begin(), list.end(), pos.Begin,
      [](const SMatrixParserToken &tok, const SLineCol &at) { return tok.begin < at; });
  for (; t != list.end() && !(pos.End < t->begin); ++t)
    if (t->begin.LineSubIdx == 0)
      out.push_back(*t);
  return out;
}

std::shared_ptr<SOutToken> CReport::GetInputTokenOut(const CPos &pos) const {
  auto g = makeToken(CPos());
  auto in = findInFile(pos);
  if (!in)
    return g;
  // The tokens GetInputToken gives, each line looked up once for its run
  // of tokens.
  const auto &list = in->Tokens;
  auto k = std::lower_bound(
      list.begin(), list.end(), pos.Begin,
      [](const SMatrixParserToken &tok, const SLineCol &at) { return tok.begin < at; });
  size_t lineOf = 0;
  std::string_view line;
  for (; k != list.end() && !(pos.End < k->begin); ++k) {
    if (k->begin.LineSubIdx != 0)
      continue;
    const STokenPos at{k->begin, k->end};
    QTV_ASSERT(at.Start.Line == at.End.Line && "Pos.Start.Line == Pos.End.Line");
    QTV_ASSERT(at.Start.Col < at.End.Col && "Pos.Start.Col < Pos.End.Col");
    if (!lineOf || lineOf != size_t(at.Start.Line)) {
      auto found = in->Content.find(at.Start.Line - 1, 0);
      if (!found)
        throw std::out_of_range("map::at");
      lineOf = size_t(at.Start.Line);
      line = *found;
    }
    auto t = makeToken(lineSubstr(line, at), (ETokenType)k->kind);
    t->SrcPos = CPos(pos.File, k->begin, k->end, pos.Instance);
    g << t;
  }
  for (size_t i = 0; i < g->Child.size(); ++i) {
    auto &c = g->Child[i];
    c->SpaceBefore = 0;
    if (i == 0)
      continue;
    auto &c0 = g->Child[i - 1];
    if (c0->SrcPos.End.Line == c->SrcPos.Begin.Line) {
      // The count is 8 bits: a wider gap of the source is kept at its most.
      const int64_t gap = int64_t(c->SrcPos.Begin.Col) - int64_t(c0->SrcPos.End.Col);
      c0->SpaceAfter = (int8_t)std::min<int64_t>(gap, INT8_MAX);
      QTV_ASSERT(c0->SpaceAfter >= 0 && "c0->SpaceAfter >= 0");
    }
  }
  return g;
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

// ---------------------------------------------------------------------------
// Output

void CReport::Process() {
  // The report is written several times a run: the links are made anew.
  for (auto &[id, v] : m_CVar)
    v->Reference.clear();
  for (auto &[id, v] : m_MatrixVar)
    v->Reference.clear();
  for (auto &[c, m] : m_VarLink) {
    auto cv = m_CVar.find(c);
    auto mv = m_MatrixVar.find(m);
    if (cv == m_CVar.end() || mv == m_MatrixVar.end())
      continue;
    cv->second->Reference.push_back(mv->second);
    mv->second->Reference.push_back(cv->second);
  }
}

void CReport::GenC2MMap(std::map<SLineCol, const CPos *> &m, const SOutToken *t, CPos &last) {
  if (!t->isTerminal()) {
    for (auto &c : t->Child)
      GenC2MMap(m, c.get(), last);
    return;
  }
  const CPos &p = t->SrcPos;
  if (!p.isKnown())
    return;
  // The instance is not compared: one stretch of source is one entry.
  if (p.File == last.File && p.Begin == last.Begin && p.End == last.End)
    return;
  last = p;
  m[t->Pos.Start] = &p;
}

namespace {
CQBAnyVar emptyHash() {
  CQBAnyVar h;
  h.setHash();
  return h;
}

CQBAnyVar textVar(const std::string &s) {
  CQBAnyVar v;
  v.setString(TPLCSTR<char>(s.data(), (int)s.size()));
  return v;
}

CQBAnyVar &member(CQBAnyVar &hash, const std::string &key) {
  return hash(TPLCSTR<char>(key.data(), (int)key.size()));
}

// Relative paths resolve against the working directory.
std::string absolutePath(const fs::path &p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).string();
}
} // namespace

namespace {
// What GenC2MMap adds, in the order of the leaves.
void collectLeaves(std::vector<std::pair<MatrixAST::SLineCol, const CPos *>> &v, const SOutToken *t,
                   const CPos *&last) {
  if (!t->isTerminal()) {
    for (auto &c : t->Child)
      collectLeaves(v, c.get(), last);
    return;
  }
  const CPos &p = t->SrcPos;
  if (!p.isKnown())
    return;
  if (last && p.File == last->File && p.Begin == last->Begin && p.End == last->End)
    return;
  last = &p;
  v.emplace_back(t->Pos.Start, &p);
}
} // namespace

CReport::SMapEntries CReport::collectMap(const SOutFile &f) const {
  SMapEntries r;
  const CPos *last = nullptr;
  if (f.Token)
    collectLeaves(r.Source, f.Token.get(), last);
  // By output start, the last entry of a start kept, as GenC2MMap's map
  // has them; the leaves come in order, so this is seldom more than a
  // check.
  auto byStart = [](const auto &x, const auto &y) { return x.first < y.first; };
  if (!std::is_sorted(r.Source.begin(), r.Source.end(), byStart))
    std::stable_sort(r.Source.begin(), r.Source.end(), byStart);
  size_t unique = 0;
  for (size_t i = 0; i < r.Source.size(); ++i) {
    if (i + 1 < r.Source.size() && r.Source[i + 1].first == r.Source[i].first)
      continue;
    r.Source[unique++] = r.Source[i];
  }
  r.Source.resize(unique);
  // One lookup per run of entries of one file, not per entry.
  const std::string *lastName = nullptr;
  SInFile *infile = nullptr;
  bool first = true;
  const SMappingInfo *kept = nullptr;
  for (auto &[c, p] : r.Source) {
    const std::string &name = *p->File;
    if (!lastName || *lastName != name) {
      auto it = m_InFile.find(name);
      infile = it == m_InFile.end() ? nullptr : it->second.get();
      lastName = &name;
    }
    QTV_ASSERT(infile);
    const SMappingInfo *mapping = infile->getCustomMapping(*p);
    if (!first && mapping == kept)
      continue;
    first = false;
    kept = mapping;
    r.Custom.emplace_back(c, mapping);
  }
  return r;
}

CQBAnyVar CReport::OutputMap(const std::shared_ptr<const SOutFile> &f) const {
  CQBAnyVar r;
  r.setHash();
  r("MMap") = emptyHash();
  r("CustomMap") = emptyHash();
  const SMapEntries entries = collectMap(*f);
  CQBAnyVar &mmap = r("MMap");
  for (auto &[c, p] : entries.Source) {
    CQBAnyVar e;
    e.setArrayCount(7);
    e[0].setInt64(long(c.Line));
    e[1].setInt32(c.Col);
    e[2] = textVar(*p->File);
    e[3].setInt64(long(p->Begin.Line));
    e[4].setInt32(p->Begin.Col);
    e[5].setInt64(long(p->End.Line));
    e[6].setInt32(p->End.Col);
    mmap.addToArray(std::move(e));
  }
  CQBAnyVar &custom = r("CustomMap");
  for (auto &[c, mapping] : entries.Custom) {
    CQBAnyVar e;
    e.setArrayCount(mapping ? 4 : 2);
    e[0].setInt64(long(c.Line));
    e[1].setInt32(c.Col);
    if (mapping) {
      e[2] = textVar(mapping->File);
      e[3] = textVar(mapping->Map);
    }
    custom.addToArray(std::move(e));
  }
  return r;
}

CQBAnyVar CReport::BuildMap() const {
  CQBAnyVar doc;
  doc.setHash();
  doc("Version").setInt32(2);
  CQBAnyVar &files = doc("Files");
  files = emptyHash();
  for (auto &[name, f] : m_OutFile)
    member(files, name) = textVar(absolutePath(f->Path));
  for (auto &[name, f] : m_InFile)
    member(files, name) = textVar(absolutePath(f->Path));
  CQBAnyVar &mapping = doc("Mapping");
  mapping = emptyHash();
  for (auto &[name, f] : m_OutFile)
    member(mapping, name) = OutputMap(f);
  return doc;
}

namespace {
// A member's start in the JSON layout: its indentation, key and tab.
void jsonKey(std::string &out, int level, const std::string &key) {
  out.append(size_t(level), '\t');
  if (key.empty())
    out += "\"<empty>\"";
  else
    CScriptVariable::appendQuoted(out, key);
  out += ":\t";
}

// A vector of flat vectors (rows) at a level; none gives an empty hash,
// which the map's members start as.
template <class Rows, class Row>
void jsonRows(std::string &out, int level, const Rows &rows, const Row &row) {
  if (rows.empty()) {
    out += "{\n\n";
    out.append(size_t(level), '\t');
    out += '}';
    return;
  }
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    out += '\n';
    out.append(size_t(level + 1), '\t');
    out += "[ ";
    row(rows[i]);
    out += " ]";
    if (i + 1 < rows.size())
      out += ',';
  }
  out += '\n';
  out.append(size_t(level), '\t');
  out += ']';
}

void jsonNumber(std::string &out, int64_t v) {
  char buf[24];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
} // namespace

std::string CReport::FormatMap() const {
  std::string out = "{\n\t\"Version\":\t2,\n\t\"Files\":\t{\n";
  // An input of an output's name takes that member's value in its place.
  std::vector<std::pair<const std::string *, std::string>> files;
  std::map<std::string, size_t> index;
  auto file = [&](const std::string &name, const fs::path &path) {
    auto [it, fresh] = index.emplace(name, files.size());
    if (fresh)
      files.emplace_back(&name, absolutePath(path));
    else
      files[it->second].second = absolutePath(path);
  };
  for (auto &[name, f] : m_OutFile)
    file(name, f->Path);
  for (auto &[name, f] : m_InFile)
    file(name, f->Path);
  for (size_t i = 0; i < files.size(); ++i) {
    if (i)
      out += ",\n";
    jsonKey(out, 2, *files[i].first);
    CScriptVariable::appendQuoted(out, files[i].second);
  }
  out += "\n\t},\n\t\"Mapping\":\t{\n";
  bool first = true;
  for (auto &[name, f] : m_OutFile) {
    if (!first)
      out += ",\n";
    first = false;
    jsonKey(out, 2, name);
    out += "{\n\t\t\t\"MMap\":\t";
    const SMapEntries entries = collectMap(*f);
    // A row per leaf run, its indent and separators included, put together
    // in a buffer and appended at once; the quoted file name made once per
    // run of one file. jsonRows's layout.
    const std::string *quotedOf = nullptr;
    std::string quotedFile;
    const auto &rows = entries.Source;
    if (rows.empty())
      jsonRows(out, 3, rows, [](const std::pair<SLineCol, const CPos *> &) {});
    else
      out += '[';
    for (size_t i = 0; i < rows.size(); ++i) {
      const CPos &p = *rows[i].second;
      if (quotedOf != p.File.get()) {
        quotedOf = p.File.get();
        quotedFile.clear();
        CScriptVariable::appendQuoted(quotedFile, *p.File);
      }
      // Six numbers of at most 20 digits and a sign with their separators,
      // the head and the tail, and the name.
      char buf[256];
      const bool fits = quotedFile.size() <= sizeof buf - 6 * 24 - 16;
      char *o = buf, *const end = buf + sizeof buf;
      // The number's room ends before the separator's, which the
      // compiler then sees stays inside the buffer.
      auto num = [&](int64_t v) {
        o = std::to_chars(o, end - 2, v).ptr;
        *o++ = ',';
        *o++ = ' ';
      };
      static constexpr std::string_view head = "\n\t\t\t\t[ ";
      std::memcpy(o, head.data(), head.size());
      o += head.size();
      num(int64_t(rows[i].first.Line));
      num(rows[i].first.Col);
      if (fits) {
        std::memcpy(o, quotedFile.data(), quotedFile.size());
        o += quotedFile.size();
      } else {
        out.append(buf, size_t(o - buf));
        out += quotedFile;
        o = buf;
      }
      *o++ = ',';
      *o++ = ' ';
      num(int64_t(p.Begin.Line));
      num(p.Begin.Col);
      num(int64_t(p.End.Line));
      o = std::to_chars(o, end - 3, int64_t(p.End.Col)).ptr;
      *o++ = ' ';
      *o++ = ']';
      if (i + 1 < rows.size())
        *o++ = ',';
      out.append(buf, size_t(o - buf));
    }
    if (!rows.empty())
      out += "\n\t\t\t]";
    out += ",\n\t\t\t\"CustomMap\":\t";
    jsonRows(out, 3, entries.Custom, [&](const std::pair<SLineCol, const SMappingInfo *> &e) {
      jsonNumber(out, int64_t(e.first.Line));
      out += ", ";
      jsonNumber(out, e.first.Col);
      if (!e.second)
        return;
      out += ", ";
      CScriptVariable::appendQuoted(out, e.second->File);
      out += ", ";
      CScriptVariable::appendQuoted(out, e.second->Map);
    });
    out += "\n\t\t}";
  }
  out += "\n\t}\n}";
  return out;
}

bool CReport::writeWholeFile(const fs::path &path, const char *data, size_t size) {
  CTempOutputFile out(path.string());
  if (!out.writable())
    return false;
  FILE *fp = std::fopen(out.tempPath().c_str(), "wb");
  if (!fp)
    return false;
  const bool written = std::fwrite(data, 1, size, fp) == size;
  const bool closed = std::fclose(fp) == 0;
  return written && closed && out.commit();
}

bool CReport::WriteMap() const {
  const fs::path path = fs::path(getReportFile(m_Context->getTargetName() + ".map"));
  // The document's texts are narrow: their bytes are written as they are.
  const std::string text = FormatMap();
  return writeWholeFile(path, text.data(), text.size());
}

void CReport::Output() {
  // The error path of a failure inside the output writes the report again:
  // that inner call does nothing, so the run ends with the first error.
  if (m_Writing || !m_Context)
    return;
  struct SGuard {
    bool &Flag;
    explicit SGuard(bool &f) : Flag(f) { Flag = true; }
    ~SGuard() { Flag = false; }
  } guard(m_Writing);

  Process();

  // A missing output folder is made, as for the C files.
  std::error_code dirErr;
  fs::create_directories(m_Context->getOutDirectory(), dirErr);
  std::string failed;
  const bool pages = OutputXML(&failed);
  const bool map = WriteMap();
  if (!map && failed.empty())
    failed = getReportFile(m_Context->getTargetName() + ".map");
  if (pages && map)
    return;
  // On the way out of an error the run keeps that error's status.
  if (QTVError::Error.ErrorCount > 0)
    return;
  QTVError::Error.Raise(CPos::create(failed), ErrorInfo_FileCannotWrite);
}

std::string CReport::getReportFileName(const std::string &name) const {
  std::string file = m_Context->getTargetName();
  if (!name.empty())
    file += "-" + name;
  return file + ".html";
}

std::string CReport::getReportFile(const std::string &name) const {
  return (m_Context->getOutDirectory() / fs::path(name)).string();
}
