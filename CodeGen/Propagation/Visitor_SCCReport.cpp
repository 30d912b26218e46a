#include "CodeGen/Propagation/Visitor_SCCReport.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

CPassSCC::CVisitor_SCCReport::CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root,
                                                 CCompileContext &ctx)
    : Pass(pass), Root(root), Context(ctx) {
  // A format without size expression holds no expression to record:
  // passed over, the walk reads one node less per expression.
  SkipBareFormats = true;
}

namespace {
bool isFinite(double d) { return std::fabs(d) <= DBL_MAX; }
} // namespace

int CPassSCC::CVisitor_SCCReport::getRangeKind(const CValRange &range) {
  // The report knows only 0, 1 or 2 finite bounds; an empty range or a bound
  // that is not a number tells nothing about either bound.
  if (std::isnan(range.Lower) || std::isnan(range.Upper) || range.Upper < range.Lower)
    return 0;
  return int(isFinite(range.Lower)) + int(isFinite(range.Upper));
}

int CPassSCC::CVisitor_SCCReport::getModuloKind(const CValRange &range) {
  const double m = range.Modulo;
  if (std::isnan(m))
    return 0;
  if (m == 0 || std::isinf(m) || m == std::floor(m))
    return 2;
  return 1;
}

namespace {
// A use whose definition is a plain one (no phi, not itself a use of
// another) has that definition alone as its source: what getAllDefs finds
// then, without building its sets.
CVariableRef *soleDef(CVariableRef &ref) {
  CVariableRef *d = ref.SSADef.get();
  if (!d || d == &ref || d->SSADef || d->getPhiStatement())
    return nullptr;
  return d;
}

// The steps of one record are mostly the same number: its text is made
// once.
struct SDecimal {
  int64_t Value = -1;
  char Text[24];
  size_t Len = 0;

  // Writes the text of v at o, which has room for all of Text; the end.
  // The copy is of a fixed size, so it needs no call.
  char *put(char *o, int64_t v) {
    if (v != Value || Len == 0) {
      Value = v;
      Len = size_t(std::to_chars(Text, Text + sizeof Text, v).ptr - Text);
    }
    std::memcpy(o, Text, sizeof Text);
    return o + Len;
  }
};

// The pieces of the steps line before each number, padded to a fixed size
// for copies without a call; Room is the line's largest size plus the
// padding one copy may write beyond it.
struct SStepNames {
  static constexpr size_t Width = 16;
  char Of[SCC::LatticeTypeCount + 1][Width] = {};
  size_t Len[SCC::LatticeTypeCount + 1] = {};
  size_t Room = 0;
  // No byte of them changes in the script's quoted form.
  bool Plain = true;
  // That form of a line feed, without its quotes, and with the closing
  // quote after it.
  std::string QuotedLineFeed;
  std::string QuotedLineFeedEnd;
  SStepNames() {
    auto set = [&](size_t k, std::string_view text) {
      QTV_ASSERT(text.size() <= Width && "a lattice name takes at most 16 bytes");
      std::memcpy(Of[k], text.data(), text.size());
      Len[k] = text.size();
      Room += text.size() + 20;
      std::string quoted;
      CReport::SSCCInfo::appendQuoted(quoted, text);
      Plain = Plain && quoted.size() == text.size() + 2;
    };
    set(0, " Check");
    for (int t = 0; t < SCC::LatticeTypeCount; ++t)
      set(size_t(t) + 1, std::string(" ") + SCC::LatticeTypeStr[t]);
    CReport::SSCCInfo::appendQuoted(QuotedLineFeed, "\n");
    QuotedLineFeed = QuotedLineFeed.substr(1, QuotedLineFeed.size() - 2);
    QuotedLineFeedEnd = QuotedLineFeed + '"';
    Room += QuotedLineFeedEnd.size() + 1 + Width + sizeof(SDecimal::Text);
  }
};

// Writes the line of the steps at which each lattice last changed, ended
// by lineFeed, at o, which has names.Room bytes of room; the end.
char *putSteps(char *o, const SCC::CExpInfo &EI, const SStepNames &names,
               std::string_view lineFeed) {
  SDecimal step;
  auto name = [&](size_t k) {
    std::memcpy(o, names.Of[k], SStepNames::Width);
    o += names.Len[k];
  };
  name(0);
  o = step.put(o, EI.LastCheck);
  for (int t = 0; t < SCC::LatticeTypeCount; ++t) {
    name(size_t(t) + 1);
    o = step.put(o, int64_t(EI.LastChange[size_t(t)]));
  }
  std::memcpy(o, lineFeed.data(), lineFeed.size());
  return o + lineFeed.size();
}

// Appends that line, laid out on the stack (in room made in detail for a
// line that could be longer) and copied once.
void appendSteps(std::string &detail, const SCC::CExpInfo &EI, const SStepNames &names,
                 std::string_view lineFeed) {
  char line[1024];
  if (names.Room <= sizeof line) {
    detail.append(line, size_t(putSteps(line, EI, names, lineFeed) - line));
    return;
  }
  const size_t at = detail.size();
  detail.resize(at + names.Room);
  detail.resize(size_t(putSteps(&detail[at], EI, names, lineFeed) - detail.data()));
}

// The debug notes of a record: the sources of a use and the steps at
// which each lattice last changed (the text of
// CExpInfo::formatLastChangeBreakpoint), then the protocol. Every
// expression gets one: the text is put together without streams. Texts
// that are not made here go through piece, line feeds are lineFeed.
bool showsSources(const CVariableRef &ref) {
  const EUseDef ud = ref.getUseDef();
  return ud == UseDef_Use || ud == UseDef_UseDef || ud == UseDef_Update;
}

// The line of a use's sources.
template <class Piece>
void appendSourcesWith(std::string &detail, std::string &scratch, CVariableRef &ref, Piece &&piece,
                       std::string_view lineFeed) {
  detail += "Source:";
  auto source = [&](const CVariableRef &def) {
    detail += ' ';
    scratch.clear();
    AppendPos(scratch, def.Pos);
    piece(scratch);
  };
  if (CVariableRef *d = soleDef(ref)) {
    source(*d);
  } else {
    CVariableRef::ref_set_t defs;
    ref.getAllDefs(defs);
    for (CVariableRef *def : defs)
      source(*def);
  }
  detail += lineFeed;
}

template <class Piece>
void appendDebugWith(std::string &detail, std::string &scratch, CExpression &exp,
                     const SCC::CExpInfo &EI, const SStepNames &names, Piece &&piece,
                     std::string_view lineFeed) {
  if (auto *ref = dyn_cast<CVariableRef>(&exp))
    if (showsSources(*ref))
      appendSourcesWith(detail, scratch, *ref, piece, lineFeed);
  appendSteps(detail, EI, names, lineFeed);
  piece(EI.protocol());
}

const SStepNames &stepNames() {
  static const SStepNames names;
  return names;
}

// The script's quoted form of text without its quotes, appended to out:
// quoting goes byte by byte, so pieces quoted apart join into the quoted
// whole.
void appendQuotedBody(std::string &out, std::string_view text) {
  if (text.empty())
    return;
  const size_t at = out.size();
  CReport::SSCCInfo::appendQuoted(out, text);
  out.pop_back();
  out.erase(at, 1);
}

void appendDebug(std::string &detail, CExpression &exp, const SCC::CExpInfo &EI) {
  std::string scratch;
  appendDebugWith(
      detail, scratch, exp, EI, stepNames(), [&](std::string_view t) { detail += t; }, "\n");
}

// Everything of the record but its text.
void fillStates(CReport::SSCCInfo &info, CExpression &exp, const SCC::CExpInfo &EI) {
  info.Id = exp.Id;
  info.ConstValState = EI.LatticeVal.isConst() ? 1 : 0;
  info.ConstSizeState = EI.LatticeSize.isConst() ? 1 : 0;
  if (EI.LatticeValRange.isConst()) {
    info.ValRangeState = CPassSCC::CVisitor_SCCReport::getRangeKind(EI.LatticeValRange.Const);
    info.ModuloState = CPassSCC::CVisitor_SCCReport::getModuloKind(EI.LatticeValRange.Const);
  }
}

std::string formatValue(const SCC::CExpInfo &EI) {
  if (EI.LatticeVal.isConst() && EI.LatticeVal.Const)
    return format_constant(EI.LatticeVal.Const.get());
  return {};
}

uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ (h >> 31) ^ v) * 0x9E3779B97F4A7C15ull; }

bool sameIntervals(const CSizeIntervalVec &a, const CSizeIntervalVec &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Min != b[i].Min || a[i].Max != b[i].Max || a[i].Flag != b[i].Flag)
      return false;
  return true;
}
} // namespace

CReport::SSCCInfo CPassSCC::CVisitor_SCCReport::makeInfo(CTextArena &texts, CExpression &exp,
                                                         const CExpInfo &EI) {
  CReport::SSCCInfo info;
  fillStates(info, exp, EI);
  std::string debug;
  appendDebug(debug, exp, EI);
  info.setRecord(texts, formatValue(EI), EI.LatticeDT.Const.formatShow(CDataType::ShowOpt_User),
                 exp.getInfo(), EI.LatticeValRange.Const.format(), EI.LatticeSize.Const.format(),
                 debug);
  return info;
}

void CPassSCC::CVisitor_SCCReport::appendShown(std::string &out, double d) {
  if (!isFinite(d)) {
    std::ostringstream os;
    os << d;
    out += os.str();
    return;
  }
  char buf[32];
  out.append(
      buf,
      size_t(std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6).ptr - buf));
}

void CPassSCC::CVisitor_SCCReport::appendExact(std::string &out, double d) {
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  // A whole number below 2^53 keeps all its digits unless six significant
  // ones (the short form) read back: those of 10^6 on take an exponent.
  if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d))) {
    const int64_t n = int64_t(d);
    char buf[24];
    const size_t len = size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf);
    size_t zeros = 0;
    while (zeros < len && buf[len - 1 - zeros] == '0')
      ++zeros;
    const size_t digits = len - (n < 0 ? 1 : 0);
    if (std::fabs(d) < 1e6 || digits - zeros > 6) {
      out.append(buf, len);
      return;
    }
  }
  // Otherwise format_exact's steps with the shortest form first: its
  // number of digits tells whether the six-digit form can read back (only
  // with six digits or fewer), and the text goes out without a string.
  char buf[64];
  const auto shortest = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  int digits = 0;
  for (const char *c = buf; c != shortest.ptr && *c != 'e'; ++c)
    digits += *c >= '0' && *c <= '9';
  if (std::isnan(d) || shortest.ec != std::errc()) {
    out += format_dbl_exact(d);
    return;
  }
  if (digits <= 6) {
    const auto six = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
    double back = 0;
    std::from_chars(buf, six.ptr, back);
    if (back != d) {
      out += format_dbl_exact(d);
      return;
    }
    out.append(buf, size_t(six.ptr - buf));
    return;
  }
  // With as many digits as the precision asked for, the shortest form's
  // digits are those of the nearest number of that many digits; written
  // with an exponent, as the general form does below 1e-4 and from 10 to
  // the precision on, it is that text itself.
  const int precision = digits <= 16 ? 16 : digits;
  if (digits == precision) {
    const char *e = std::find(buf, shortest.ptr, 'e');
    int exponent = 0;
    if (e + 2 < shortest.ptr &&
        std::from_chars(e + 2, shortest.ptr, exponent).ptr == shortest.ptr) {
      if (e[1] == '-')
        exponent = -exponent;
      if (exponent < -4 || exponent >= precision) {
        out.append(buf, size_t(shortest.ptr - buf));
        return;
      }
    }
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
  out.append(buf, size_t(r.ptr - buf));
}

void CPassSCC::CVisitor_SCCReport::appendRange(std::string &t, const CValRange &range) {
  t += '[';
  if (!range.isEmpty()) {
    appendExact(t, range.Lower);
    t += ',';
    appendExact(t, range.Upper);
  }
  t += ']';
  if (!std::isnan(range.Modulo)) {
    t += ", mod ";
    appendExact(t, range.Modulo);
    t += " = 0";
  }
}

void CPassSCC::CVisitor_SCCReport::quote(std::string &out, std::string_view text) {
  out.clear();
  CReport::SSCCInfo::appendQuoted(out, text);
}

const std::string &CPassSCC::CVisitor_SCCReport::rangeText(const CValRange &range) {
  // The text depends on the three numbers only.
  const uint64_t bits[3] = {bitsOf(range.Lower), bitsOf(range.Upper), bitsOf(range.Modulo)};
  uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ bits[1]) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31) ^ bits[2]) * 0x94D049BB133111EBull;
  SRangeText &slot = m_RangeText[(h >> 54) & 1023];
  if (slot.Set && std::equal(bits, bits + 3, slot.Bits))
    return slot.Text;
  std::copy(bits, bits + 3, slot.Bits);
  slot.Set = true;
  m_Raw.clear();
  appendRange(m_Raw, range);
  quote(slot.Text, m_Raw);
  return slot.Text;
}

const std::string &CPassSCC::CVisitor_SCCReport::sizeText(const CSize &size) {
  // Without an extent expression the text depends on these fields only.
  if (size.Exp) {
    quote(m_SizeScratch, size.format());
    return m_SizeScratch;
  }
  // The intervals looked up once: most sizes have none.
  const CSizeIntervalVec &intervals = size.Intervals.get();
  uint64_t h = mix(uint64_t(size.Type) + 1, uint64_t(int64_t(size.NDim)));
  for (int64_t d : size.Dim)
    h = mix(h, uint64_t(d));
  for (const CSizeInterval &iv : intervals)
    h = mix(mix(h, uint64_t(iv.Min)), uint64_t(iv.Max));
  SSizeText &slot = m_SizeText[(h >> 58) & 63];
  if (slot.Set && slot.Type == size.Type && slot.NDim == size.NDim && slot.Dim == size.Dim &&
      sameIntervals(slot.Intervals, intervals))
    return slot.Text;
  slot.Set = true;
  slot.Type = size.Type;
  slot.NDim = size.NDim;
  slot.Dim = size.Dim;
  slot.Intervals = intervals;
  quote(slot.Text, size.format());
  return slot.Text;
}

const std::string &CPassSCC::CVisitor_SCCReport::valueText(const CExpInfo &EI) {
  if (!EI.LatticeVal.isConst() || !EI.LatticeVal.Const) {
    static const std::string none = "\"\"";
    return none;
  }
  // A real constant's text is that of its number, a scalar matrix of one
  // that number in brackets.
  CNode *value = EI.LatticeVal.Const.get();
  bool bracketed = false;
  if (auto *m = dyn_cast<CMatrix>(value)) {
    if (m->getSize().isMatrixScalar(true)) {
      bracketed = true;
      value = m->Data.get();
    }
  }
  if (!bracketed && value)
    if (auto *md = dyn_cast<CMatrixData>(value))
      if (const std::string *text = matrixText(*md))
        return *text;
  if (!bracketed && value)
    if (auto *interval = dyn_cast<CAllInterval>(value))
      if (const std::string *text = intervalText(*interval))
        return *text;
  // A character is shown as one, as in a list of characters: not by the
  // number cache, which would also hand its text to the equal number.
  auto *real = value ? dyn_cast<CConstantReal>(value) : nullptr;
  if (!real || dyn_cast<CConstantChar>(real)) {
    quote(m_ValueScratch, format_constant(EI.LatticeVal.Const.get()));
    return m_ValueScratch;
  }
  const uint64_t bits = bitsOf(real->getDouble());
  SValueText &slot = m_ValueText[(mix(bits, uint64_t(bracketed)) >> 58) & 63];
  if (slot.Set && slot.Bits == bits && slot.Bracketed == bracketed)
    return slot.Text;
  slot.Set = true;
  slot.Bits = bits;
  slot.Bracketed = bracketed;
  m_Raw.clear();
  if (bracketed)
    m_Raw += '[';
  appendShown(m_Raw, real->getDouble());
  if (bracketed)
    m_Raw += ']';
  quote(slot.Text, m_Raw);
  return slot.Text;
}

// A list of numbers only, as matrixText takes it: format_constant cuts a
// longer one and writes a character as one, not as its number.
namespace {
bool numberList(const CMatrixData &md) {
  if (md.Data.size() > 25)
    return false;
  for (const auto &e : md.Data) {
    auto *r = e ? dyn_cast<CConstantReal>(e.get()) : nullptr;
    if (!r || dyn_cast<CConstantChar>(r))
      return false;
  }
  return true;
}
} // namespace

const std::string *CPassSCC::CVisitor_SCCReport::intervalText(const CAllInterval &interval) {
  // format_constant's text of an interval of two numbers (no characters),
  // each of them alone or as a scalar matrix, in brackets then.
  struct SBound {
    const CConstantReal *Number = nullptr;
    bool Bracketed = false;
  };
  auto bound = [](const node_shared_ptr<CExpression> &e) {
    SBound b;
    const CNode *n = e.get();
    if (auto *m = n ? dyn_cast<CMatrix>(n) : nullptr) {
      if (!m->getSize().isMatrixScalar(true))
        return b;
      b.Bracketed = true;
      n = m->Data.get();
    }
    auto *r = n ? dyn_cast<CConstantReal>(n) : nullptr;
    if (r && !dyn_cast<CConstantChar>(r))
      b.Number = r;
    return b;
  };
  const SBound start = bound(interval.Start), stop = bound(interval.Stop);
  if (!start.Number || !stop.Number)
    return nullptr;
  const uint64_t bits[2] = {bitsOf(start.Number->getDouble()), bitsOf(stop.Number->getDouble())};
  const uint8_t brackets = uint8_t(start.Bracketed | (stop.Bracketed << 1));
  SIntervalText &slot = m_IntervalText[(mix(mix(bits[0], brackets), bits[1]) >> 58) & 63];
  if (slot.Set && slot.Bits[0] == bits[0] && slot.Bits[1] == bits[1] && slot.Brackets == brackets)
    return &slot.Text;
  slot.Set = true;
  slot.Bits[0] = bits[0];
  slot.Bits[1] = bits[1];
  slot.Brackets = brackets;
  auto put = [&](const SBound &b) {
    if (b.Bracketed)
      m_Raw += '[';
    appendShown(m_Raw, b.Number->getDouble());
    if (b.Bracketed)
      m_Raw += ']';
  };
  m_Raw = "Interval[";
  put(start);
  m_Raw += ", ";
  put(stop);
  m_Raw += ']';
  quote(slot.Text, m_Raw);
  return &slot.Text;
}

const std::string *CPassSCC::CVisitor_SCCReport::matrixText(const CMatrixData &md) {
  if (!numberList(md))
    return nullptr;
  m_Bits.clear();
  uint64_t h = mix(md.Data.size(), 0);
  for (const auto &e : md.Data) {
    m_Bits.push_back(bitsOf(dyn_cast<CConstantReal>(e.get())->getDouble()));
    h = mix(h, m_Bits.back());
  }
  SMatrixText &slot = m_MatrixText[(h >> 58) & 63];
  if (slot.Set && slot.Bits == m_Bits)
    return &slot.Text;
  slot.Set = true;
  slot.Bits = m_Bits;
  m_Raw.clear();
  appendList(m_Raw, md);
  quote(slot.Text, m_Raw);
  return &slot.Text;
}

bool CPassSCC::CVisitor_SCCReport::appendList(std::string &out, const CMatrixData &md) {
  if (!numberList(md))
    return false;
  out += '[';
  for (size_t i = 0; i < md.Data.size(); ++i) {
    if (i)
      out += ", ";
    appendShown(out, dyn_cast<CConstantReal>(md.Data[i].get())->getDouble());
  }
  out += ']';
  return true;
}

namespace {
// Classes whose text is their name alone (CNode::getInfo's): the check
// fails once one of them describes itself otherwise.
template <class T> constexpr bool namedOnly() {
  return std::is_same_v<decltype(&T::getInfo), std::string (CNode::*)() const>;
}
static_assert(namedOnly<CAssignExpression>() && namedOnly<CPhiExpression>() &&
                  namedOnly<CPiBoundExpression>() && namedOnly<CAllInterval>(),
              "the class text of these expressions is their class name");

bool isNamedOnly(const std::type_info &type) {
  return &type == &typeid(CAssignExpression) || &type == &typeid(CPhiExpression) ||
         &type == &typeid(CPiBoundExpression) || &type == &typeid(CAllInterval);
}
} // namespace

const std::string *CPassSCC::CVisitor_SCCReport::kindText(const CExpression &exp) {
  // The classes most expressions are of, by what their text is made of:
  // the class alone, an operator's name, a number's bits; no text is made
  // to find the cached one.
  // By the address of the class's type record first, one compare each; an
  // equal record elsewhere takes the general way.
  const std::type_info &type = typeid(exp);
  uint64_t bits = 0;
  const std::string *name = nullptr;
  const CConstantDouble *number = nullptr;
  if (&type == &typeid(COperator)) {
    name = &static_cast<const COperator &>(exp).Name.str();
  } else if (&type == &typeid(CConstantDouble)) {
    number = static_cast<const CConstantDouble *>(&exp);
    bits = bitsOf(number->Value);
  } else if (!isNamedOnly(type)) {
    return nullptr;
  }
  uint64_t key = mix(reinterpret_cast<uintptr_t>(&type), bits);
  if (name)
    key = mix(key, std::hash<std::string_view>()(*name));
  SKindText &slot = m_KindText[(key >> 56) & 255];
  if (slot.Type == &type && slot.Bits == bits && (!name || slot.Name == *name))
    return &slot.Text;
  slot.Type = &type;
  slot.Bits = bits;
  if (name)
    slot.Name = *name;
  if (!number) {
    quote(slot.Text, exp.getInfo());
    return &slot.Text;
  }
  // CConstantDouble::getInfo's text: the class, then the number as a
  // stream writes it, in angle brackets.
  m_Raw = exp.getClassName();
  m_Raw += '<';
  appendShown(m_Raw, number->Value);
  m_Raw += '>';
  quote(slot.Text, m_Raw);
  return &slot.Text;
}

const std::string &CPassSCC::CVisitor_SCCReport::classText(const CExpression &exp) {
  auto *ref = dyn_cast<CVariableRef>(&exp);
  std::shared_ptr<CVariable> var = ref ? ref->getVar() : nullptr;
  if (!var && !ref)
    if (const std::string *text = kindText(exp))
      return *text;
  if (!var) {
    // Other classes show few texts (an operator's, a parameter's): the
    // last quoted form of each is kept by its text.
    std::string info = exp.getInfo();
    SInfoText &slot = m_InfoText[(std::hash<std::string_view>()(info) >> 7) & 63];
    if (!slot.Set || slot.Raw != info) {
      slot.Set = true;
      quote(slot.Text, info);
      slot.Raw = std::move(info);
    }
    return slot.Text;
  }
  // The class is final: the text is made of the use, the variable's shown
  // name and whether it is global, shared by the variable's SSA versions.
  const int ud = int(ref->getUseDef());
  const std::string &name = var->getDisplayBase();
  const bool global = var->bGlobal;
  const uint64_t key =
      mix(mix(std::hash<std::string_view>()(name), uint64_t(ud)), uint64_t(global));
  SClassText &slot = m_ClassText[(key >> 56) & 255];
  if (slot.UseDef == ud && slot.Global == global && slot.Name == name)
    return slot.Text;
  slot.UseDef = ud;
  slot.Global = global;
  slot.Name = name;
  quote(slot.Text, exp.getInfo());
  return slot.Text;
}

std::string_view CPassSCC::CVisitor_SCCReport::sourcesText(CExpression &exp) {
  auto *ref = dyn_cast<CVariableRef>(&exp);
  if (!ref || !showsSources(*ref))
    return {};
  const SStepNames &names = stepNames();
  auto into = [](std::string &out) {
    return [&out](std::string_view t) { appendQuotedBody(out, t); };
  };
  // The sources of a use are those of its definition (getAllDefs follows
  // the uses' own phi alone besides): the few uses of a definition share
  // the line.
  CVariableRef *def = ref->SSADef.get();
  if (def && def != ref && !ref->getPhiStatement()) {
    SSourceText &slot = m_SourceText[(mix(reinterpret_cast<uintptr_t>(def), 0) >> 56) & 255];
    // By the node and its id: a node made later at the address of one
    // gone is another.
    if (slot.Def != def || slot.DefId != def->Id) {
      slot.Def = def;
      slot.DefId = def->Id;
      slot.Text.clear();
      appendSourcesWith(slot.Text, m_Debug, *ref, into(slot.Text), names.QuotedLineFeed);
    }
    return slot.Text;
  }
  m_Sources.clear();
  appendSourcesWith(m_Sources, m_Debug, *ref, into(m_Sources), names.QuotedLineFeed);
  return m_Sources;
}

const std::string &CPassSCC::CVisitor_SCCReport::debugText(CExpression &exp, const CExpInfo &EI) {
  const SStepNames &names = stepNames();
  if (!names.Plain) {
    m_Debug.clear();
    appendDebug(m_Debug, exp, EI);
    quote(m_DebugQuoted, m_Debug);
    return m_DebugQuoted;
  }
  // Made in its quoted form: only the positions and the protocol are
  // scanned for bytes to change.
  m_DebugQuoted.clear();
  m_DebugQuoted += '"';
  m_DebugQuoted += sourcesText(exp);
  // Most records have no protocol: the closing quote goes with the steps.
  const std::string &protocol = EI.protocol();
  if (protocol.empty()) {
    appendSteps(m_DebugQuoted, EI, names, names.QuotedLineFeedEnd);
    return m_DebugQuoted;
  }
  appendSteps(m_DebugQuoted, EI, names, names.QuotedLineFeed);
  appendQuotedBody(m_DebugQuoted, protocol);
  m_DebugQuoted += '"';
  return m_DebugQuoted;
}

void CPassSCC::CVisitor_SCCReport::dataTypeText(const CExpInfo &EI) {
  // Most records show one of a few data types, mostly the one before: its
  // text is made of the type's fields alone.
  const CDataType &type = EI.LatticeDT.Const;
  if (m_DTSet && type == m_DTType)
    return;
  m_DTType = type;
  std::string dt = type.formatShow(CDataType::ShowOpt_User);
  if (m_DTSet && dt == m_DTRaw)
    return;
  m_DTSet = true;
  quote(m_DTQuoted, dt);
  m_DTRaw = std::move(dt);
}

void CPassSCC::CVisitor_SCCReport::finish() {
  if (m_Reserved)
    m_Reserved->SCCInfo.shrinkToFit();
}

void CPassSCC::CVisitor_SCCReport::visit(CNode *node, const char *) {
  walk(node);
  // The walk's end: the records still pending are filed.
  if (Depth <= 1)
    flush();
}

CReport::SSCCInfo CPassSCC::CVisitor_SCCReport::quotedInfo(CTextArena &texts, CExpression &exp,
                                                           const CExpInfo &EI) {
  CReport::SSCCInfo info;
  fillStates(info, exp, EI);
  dataTypeText(EI);
  const SStepNames &names = stepNames();
  if (!names.Plain || !EI.protocol().empty()) {
    debugText(exp, EI);
    info.setQuotedRecord(texts, valueText(EI), m_DTQuoted, classText(exp),
                         rangeText(EI.LatticeValRange.Const), sizeText(EI.LatticeSize.Const),
                         m_DebugQuoted);
    return info;
  }
  // Most records: debugText's notes written in the record's place, the
  // sources copied there, the steps and the closing quote laid out there.
  const std::string_view sources = sourcesText(exp);
  char *o = info.startQuotedRecord(texts, valueText(EI), m_DTQuoted, classText(exp),
                                   rangeText(EI.LatticeValRange.Const),
                                   sizeText(EI.LatticeSize.Const), 1 + sources.size() + names.Room);
  *o++ = '"';
  if (!sources.empty())
    std::memcpy(o, sources.data(), sources.size());
  o = putSteps(o + sources.size(), EI, names, names.QuotedLineFeedEnd);
  info.finishQuotedRecord(texts, o);
  return info;
}

void CPassSCC::CVisitor_SCCReport::record(CExpression &exp, const CExpInfo &EI,
                                          CReport::SInstFunc &inst, CReport &report) {
  CReport::UpdateSCCInfo(inst, exp, quotedInfo(report.SCCTexts(), exp, EI));
}

void CPassSCC::CVisitor_SCCReport::flush() {
  for (size_t i = 0; i < m_PendingCount; ++i) {
    const SPending &p = m_Pending[i];
    record(*p.Exp, *p.Info, *p.Inst, *p.Report);
  }
  m_PendingCount = 0;
}

void CPassSCC::CVisitor_SCCReport::walk(CNode *node) {
  if (auto *exp = dyn_cast<CExpression>(node)) {
    // Only the root context's own records: a function the propagation never
    // loaded has none, nor has anything below such an expression.
    if (!Root)
      return;
    // One lookup: what hasNodeInfo and getExpInfo would both find.
    const CExpInfo *EI = SCC::record_cast<CExpInfo>(Root->NodeInfo.find(exp->Id));
    if (!EI)
      return;
    CReport *report = Context.getReport().get();
    if (CurrentFunction && report && exp->Pos.isComplete()) {
      if (m_InstOf != CurrentFunction) {
        m_InstOf = CurrentFunction;
        m_Inst = report->GetInstFunc(CurrentFunction->Id);
        // Mostly one instance holds nearly all the records of a walk: room
        // for one per record of the table, which bounds them.
        if (m_Inst && !m_Reserved && m_Inst->SCCInfo.empty()) {
          m_Reserved = m_Inst;
          m_Inst->SCCInfo.reserve(Root->NodeInfo.size());
        }
      }
      if (m_Inst) {
        // The lattices of one record lie on several lines, far from those
        // of the record before: they are fetched now and read once a batch
        // is pending, so that the reads of many records overlap.
        const char *lines = reinterpret_cast<const char *>(EI);
        for (size_t at = 0; at < sizeof(CExpInfo); at += 64)
          __builtin_prefetch(lines + at);
        // The instance stays held by m_Inst or m_Reserved while pending.
        m_Pending[m_PendingCount++] = {exp, EI, m_Inst.get(), report};
        if (m_PendingCount == PendingBatch)
          flush();
      }
    }
    node->accept(this);
    return;
  }
  if (auto *stmt = dyn_cast<CStatement>(node)) {
    if (stmt->Ignore && !stmt->EvaluateIgnored)
      return;
    node->accept(this);
    return;
  }
  if (auto *func = dyn_cast<CFunction>(node))
    CurrentFunction = func;
  node->accept(this);
}
