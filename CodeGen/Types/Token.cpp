#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Types/Token.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "CodeGen/Basic/BigStack.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "qblib2/Misc/SharedMisc.h"

const char *const TokenTypeStr[15] = {
    "Operator", "Operator", "Identifier", "Separator",    "Number", "Keyword", "String", "Comment",
    "Function", "Variable", "UnknownC",   "Preprocessor", nullptr,  nullptr,   nullptr};

SOutToken::SOutToken(std::string str, ETokenType type) : Type(type), Str(std::move(str)) {
  QTV_ASSERT(Str.size() > 0 && "Str.size() > 0");
}

std::shared_ptr<SOutToken> makeToken(std::string str, ETokenType type) {
  return std::allocate_shared<SOutToken>(MatrixAST::SNodeAllocator<SOutToken>(), std::move(str),
                                         type);
}

std::shared_ptr<SOutToken> makeToken(const MatrixAST::CPos &pos) {
  return std::allocate_shared<SOutToken>(MatrixAST::SNodeAllocator<SOutToken>(), pos);
}

namespace {

// Fetching ahead over the children of a long group (the statements of a
// block): a few children ahead of the walk, each a stage further down its
// tree every step, alternately asking for the child lists of the tokens
// that have arrived and for the tokens on the lists that have. By the time
// the walk reaches a child, its tokens are on their way or there.
class CTokenLookAhead {
public:
  // Shorter groups are served by asking for their children at once.
  static constexpr size_t MinChildren = 8;

  CTokenLookAhead(const std::shared_ptr<SOutToken> *c, size_t n) : m_Child(c), m_N(n) {
    while (m_Count < Distance && m_Entered < m_N)
      enter();
  }

  // The walk is about to take the next child.
  void step() {
    if (m_Count == 0)
      return;
    m_Oldest = (m_Oldest + 1) % Distance;
    --m_Count;
    for (size_t i = 0; i < m_Count; ++i)
      advance(m_Slot[(m_Oldest + i) % Distance]);
    if (m_Entered < m_N)
      enter();
  }

private:
  static constexpr size_t Distance = 12;
  // A wider front is cut: the walk gets there soon enough.
  static constexpr size_t Width = 24;

  struct SSlot {
    const SOutToken *Token[Width];
    size_t Count;
    // The child lists of the tokens have been asked for.
    bool ListsAsked;
  };

  void enter() {
    SSlot &s = m_Slot[(m_Oldest + m_Count) % Distance];
    s.Count = 0;
    s.ListsAsked = false;
    if (const SOutToken *t = m_Child[m_Entered].get()) {
      prefetchToken(t);
      s.Token[s.Count++] = t;
    }
    ++m_Entered;
    ++m_Count;
  }

  static void advance(SSlot &s) {
    if (!s.ListsAsked) {
      size_t k = 0;
      for (size_t i = 0; i < s.Count; ++i) {
        const SOutToken *t = s.Token[i];
        if (t->Child.empty())
          continue;
        MatrixAST::prefetchBytes(t->Child.data(), t->Child.size() * sizeof(t->Child[0]));
        s.Token[k++] = t;
      }
      s.Count = k;
      s.ListsAsked = true;
      return;
    }
    const SOutToken *front[Width];
    size_t k = 0;
    for (size_t i = 0; i < s.Count; ++i)
      for (auto &c : s.Token[i]->Child)
        if (c && k < Width) {
          prefetchToken(c.get());
          front[k++] = c.get();
        }
    std::copy(front, front + k, s.Token);
    s.Count = k;
    s.ListsAsked = false;
  }

  const std::shared_ptr<SOutToken> *m_Child;
  size_t m_N;
  size_t m_Entered = 0;
  SSlot m_Slot[Distance];
  size_t m_Oldest = 0;
  size_t m_Count = 0;
};

// Takes the children of a group in their order (take(i)), asking for
// memory ahead: a long group runs a look-ahead; a short one asks for all its
// children at once and for the grandchildren of the next child while one is
// taken.
template <class F> void takeChildrenAhead(const std::shared_ptr<SOutToken> *c, size_t n, F &&take) {
  if (n >= CTokenLookAhead::MinChildren) {
    CTokenLookAhead ahead(c, n);
    for (size_t i = 0; i < n; ++i) {
      ahead.step();
      take(i);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i)
    prefetchToken(c[i].get());
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && c[i + 1])
      for (auto &g : c[i + 1]->Child)
        prefetchToken(g.get());
    take(i);
  }
}

} // namespace

void SOutToken::releaseChildren() {
  std::shared_ptr<SOutToken> *c = Child.data();
  // Releasing a child releases its own children first: as deep as the tree.
  takeChildrenAhead(c, Child.size(),
                    [c](size_t i) { MatrixAST::withStack([&] { c[i].reset(); }); });
}

void SOutToken::output(std::ostream &os) const {
  CTokenOutput out(os, false);
  // Nothing is recorded, so writing does not change the tree.
  out.output(const_cast<SOutToken *>(this), MatrixAST::CPos());
}

void SOutToken::outputUpdatePos(std::ostream &os) {
  CTokenOutput out(os, true);
  out.output(this, MatrixAST::CPos());
}

void SOutToken::outputUpdatePos(std::string &text) {
  CTokenOutput out(text, true);
  out.output(this, MatrixAST::CPos());
}

void SOutToken::outputRelease(std::string &text) {
  CTokenOutput out(text, false);
  out.outputRelease(this);
}

bool SOutToken::equalOutput(const SOutToken &other) const {
  std::string a;
  CTokenOutput(a, false).output(const_cast<SOutToken *>(this), MatrixAST::CPos());
  CTokenOutput b(a);
  b.output(const_cast<SOutToken *>(&other), MatrixAST::CPos());
  return b.sameAsExpected();
}

void CTokenOutput::write(std::string_view text) {
  if (m_Comparing) {
    if (m_Differs)
      return;
    if (m_Expected.size() - m_Compared < text.size() ||
        m_Expected.compare(m_Compared, text.size(), text) != 0)
      m_Differs = true;
    else
      m_Compared += text.size();
    return;
  }
  if (!m_Text)
    m_Os->write(text.data(), (std::streamsize)text.size());
  else if (text.size() == 1)
    m_Text->push_back(text[0]);
  else
    m_Text->append(text.data(), text.size());
  // Only the recorded positions need the line and column.
  if (!UpdatePos)
    return;
  const size_t lastBreak = text.rfind('\n');
  if (lastBreak == std::string_view::npos) {
    m_Cur.Col += int32_t(text.size());
    return;
  }
  m_Cur.Line += uint64_t(std::count(text.begin(), text.end(), '\n'));
  m_Cur.Col = int32_t(text.size() - lastBreak);
}

void CTokenOutput::writeSpaces(size_t n) {
  static constexpr std::string_view blanks = "                                ";
  if (m_Text && !m_Comparing && n <= blanks.size()) {
    // Mostly one blank, or the indentation of a line.
    if (n == 1)
      m_Text->push_back(' ');
    else
      m_Text->append(blanks.data(), n);
    if (UpdatePos)
      m_Cur.Col += int32_t(n);
    return;
  }
  for (; n > blanks.size(); n -= blanks.size())
    write(blanks);
  write(blanks.substr(0, n));
}

namespace {
bool isChar(const std::string &s, char c) { return s.size() == 1 && s[0] == c; }
} // namespace

void CTokenOutput::outputToken(SOutToken *t, const MatrixAST::CPos *P, bool release) {
  if (m_Differs)
    return;
  // Without recorded positions the inherited one is never read.
  if (UpdatePos && t->SrcPos.isKnown())
    P = &t->SrcPos;
  if (t->SpaceBefore > 0)
    writeSpaces((size_t)t->SpaceBefore);
  if (!t->isTerminal()) {
    if (UpdatePos)
      t->Pos.Start = m_Cur;
    // The children lie apart in memory: ask for them ahead rather than
    // wait for each in turn.
    std::shared_ptr<SOutToken> *c = t->Child.data();
    if (release)
      takeChildrenAhead(c, t->Child.size(), [&](size_t i) {
        // A token held elsewhere too is written and kept whole.
        if (c[i].use_count() != 1) {
          MatrixAST::withStack([&] { outputToken(c[i].get(), P, false); });
          return;
        }
        MatrixAST::withStack([&] { outputToken(c[i].get(), P, true); });
        c[i].reset();
      });
    else
      takeChildrenAhead(c, t->Child.size(), [&](size_t i) {
        // The tokens of a deep expression nest as deep as its tree.
        MatrixAST::withStack([&] { outputToken(c[i].get(), P, false); });
      });
    if (UpdatePos)
      t->Pos.End = m_Cur;
  } else {
    QTV_ASSERT(t->Child.size() == 0 && "t->Child.size() == 0");
    const bool open = isChar(t->Str, '{'), close = isChar(t->Str, '}');
    if (close)
      --Indent;
    if (AtLineStart) {
      if (Indent > 0)
        writeSpaces((size_t)Indent * 2);
      AtLineStart = false;
    }
    if (open)
      ++Indent;
    MatrixAST::SLineCol start = m_Cur;
    write(t->Str);
    if (UpdatePos) {
      t->Pos.Start = start;
      t->Pos.End = m_Cur;
      if (P != &t->SrcPos)
        t->SrcPos = *P;
    }
    if (isChar(t->Str, '\n'))
      AtLineStart = true;
  }
  if (t->SpaceAfter > 0)
    writeSpaces((size_t)t->SpaceAfter);
}

std::shared_ptr<SOutToken> getLeft(std::shared_ptr<SOutToken> t) {
  while (!t->isTerminal() && !t->Child.empty())
    t = t->Child.front();
  return t;
}

std::shared_ptr<SOutToken> getRight(std::shared_ptr<SOutToken> t) {
  while (!t->isTerminal() && !t->Child.empty())
    t = t->Child.back();
  return t;
}

namespace {

SOutToken *rightmost(SOutToken *t) {
  while (!t->isTerminal() && !t->Child.empty())
    t = t->Child.back().get();
  return t;
}

SOutToken *leftmost(SOutToken *t) {
  while (!t->isTerminal() && !t->Child.empty())
    t = t->Child.front().get();
  return t;
}

// The last terminal below t, passing over empty groups; null for none.
SOutToken *lastTerminal(SOutToken *t) {
  if (t->isTerminal())
    return t;
  for (auto it = t->Child.rbegin(); it != t->Child.rend(); ++it)
    if (SOutToken *r = lastTerminal(it->get()))
      return r;
  return nullptr;
}

bool isLiteralKind(ETokenType t) { return t == Number || t == String || t == UnknownC; }

void setSpacing(SOutToken &t1, SOutToken &t2) {
  const std::string &s = t2.Str;
  const size_t n = s.size();
  const char c0 = n ? s[0] : '\0';
  // A keyword or a closing brace keeps no blank before ")" or ";": f(void),
  // return;, {2ul, 3ul};.
  if ((t2.Type == Operator || t2.Type == Separator) && n == 1 && (c0 == ')' || c0 == ';')) {
    SOutToken *r = lastTerminal(&t1);
    if (r && (r->Type == Keyword || isChar(r->Str, '}')))
      r->SpaceAfter = 0;
  }
  switch (t2.Type) {
  case Operator: {
    switch (c0) {
    case '(':
    case ')':
    case '[':
    case ']':
      return;
    case '{':
      if (n == 1)
        t2.SpaceBefore = 1;
      return;
    case '}':
      if (n == 1)
        t2.SpaceAfter = 1;
      return;
    default:
      break;
    }
    const bool letter = (c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z');
    const bool tight =
        letter || (n == 1 && c0 == '.') ||
        (n == 2 && ((c0 == '+' && s[1] == '+') || (c0 == '-' && (s[1] == '-' || s[1] == '>'))));
    if (tight)
      return;
    t2.SpaceBefore = 1;
    t2.SpaceAfter = 1;
    return;
  }
  case Separator:
    if (isChar(t2.Str, ',') || isChar(t2.Str, ';'))
      t2.SpaceAfter = 1;
    return;
  case Keyword:
    t2.SpaceAfter = 1;
    return;
  case Number:
  case String:
  case UnknownC:
    if (isLiteralKind(rightmost(&t1)->Type))
      t2.SpaceBefore = 1;
    return;
  default:
    break;
  }
  if (!t2.isTerminal()) {
    SOutToken *r = rightmost(&t1);
    SOutToken *l = leftmost(&t2);
    if (r->SpaceAfter != 0 && l->SpaceBefore != 0 && r != l)
      l->SpaceBefore = 0;
  }
}

} // namespace

std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1,
                                      std::shared_ptr<SOutToken> t2) {
  QTV_ASSERT(!t1->isTerminal() && "!t1->isTerminal()");
  QTV_ASSERT(t2 && "t2");
  setSpacing(*t1, *t2);
  // Most groups hold a handful of tokens, an operator's five before its
  // brackets go: one allocation instead of two or three.
  if (t1->Child.empty())
    t1->Child.reserve(6);
  t1->Child.push_back(std::move(t2));
  return t1;
}

std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, const std::string &text) {
  return appendText(std::move(t1), text);
}

namespace {

// Round brackets that eliminateRoundBracket dropped, kept for the next
// append of the same text: most operator groups lose theirs, and making and
// freeing a token each time is a good part of writing an expression. Only
// tokens nobody else holds are kept. Never destroyed, like the node memory
// the tokens live in; one thread writes at a time.
struct SBracketBin {
  static constexpr size_t Capacity = 64;
  std::vector<std::shared_ptr<SOutToken>> Open, Close;
};

SBracketBin &bracketBin() {
  static SBracketBin *bin = new SBracketBin;
  return *bin;
}

void keepBracket(std::shared_ptr<SOutToken> t) {
  if (t.use_count() != 1 || !t->isTerminal() || t->Str.size() != 1)
    return;
  auto &list = t->Str[0] == '(' ? bracketBin().Open : bracketBin().Close;
  if (list.size() < SBracketBin::Capacity)
    list.push_back(std::move(t));
}

// A fresh terminal of the bracket, as the text constructor makes it. A kept
// token is held by the bin alone, so nothing has changed it but the writing.
std::shared_ptr<SOutToken> takeBracket(char c) {
  auto &list = c == '(' ? bracketBin().Open : bracketBin().Close;
  if (list.empty())
    return makeToken(std::string(1, c), Operator);
  std::shared_ptr<SOutToken> r = std::move(list.back());
  list.pop_back();
  r->Type = Operator;
  r->SpaceBefore = 0;
  r->SpaceAfter = 0;
  r->Pos = STokenPos();
  if (r->SrcPos.File || r->SrcPos.Instance != -1)
    r->SrcPos = MatrixAST::CPos();
  return r;
}

} // namespace

std::shared_ptr<SOutToken> appendText(std::shared_ptr<SOutToken> t1, std::string_view text) {
  bool sep = text.size() == 1 && (text[0] == ',' || text[0] == ';' || text[0] == '\n');
  const ETokenType type = sep ? Separator : Operator;
  if (text.size() == 1 && (text[0] == '(' || text[0] == ')'))
    return std::move(t1) << takeBracket(text[0]);
  if (!text.empty())
    return std::move(t1) << makeToken(std::string(text), type);
  // Made as a group and turned into a terminal: this path takes empty texts.
  auto t = makeToken(MatrixAST::CPos());
  t->Type = type;
  return std::move(t1) << std::move(t);
}

namespace BuildToken {

namespace {

// Operator texts have at most three characters: a text and its affix pack
// into one number, the key of the table.
constexpr uint32_t NoKey = ~uint32_t(0);

uint32_t packKey(std::string_view op, EAffix affix) {
  if (op.empty() || op.size() > 3)
    return NoKey;
  uint32_t k = uint32_t(affix) + 1;
  for (char c : op)
    k = (k << 8) | (unsigned char)c;
  return k << (8 * (3 - op.size()));
}

struct SPrecEntry {
  uint32_t Key;
  SPrecedence Prec;
};

// An open-addressed table of the entries: a lookup is a multiplication and
// one or two probes.
struct SPrecTable {
  static constexpr size_t Slots = 256;
  SPrecEntry Slot[Slots];
  static size_t home(uint32_t key) { return size_t((key * 2654435761u) >> 24); }
  SPrecTable() {
    for (auto &e : Slot)
      e.Key = NoKey;
  }
  void insert(uint32_t key, SPrecedence p) {
    size_t h = home(key);
    while (Slot[h].Key != NoKey && Slot[h].Key != key)
      h = (h + 1) % Slots;
    Slot[h] = {key, p};
  }
  SPrecedence find(uint32_t key) const {
    for (size_t h = home(key);; h = (h + 1) % Slots) {
      if (Slot[h].Key == key)
        return Slot[h].Prec;
      if (Slot[h].Key == NoKey)
        return {};
    }
  }
};

const SPrecTable &precedenceTable() {
  static const SPrecTable table = [] {
    SPrecTable t;
    auto add = [&](EAffix a, int level, int limit, std::initializer_list<const char *> ops) {
      for (const char *op : ops)
        t.insert(packKey(op, a), SPrecedence{level, limit});
    };
    add(Infix, 1, 1, {"::"});
    add(Postfix, 2, 2, {"++", "--", "(", "["});
    add(Infix, 2, 2, {".", "->"});
    add(Prefix, 3, 3, {"++", "--", "+", "-", "!", "~", "*", "&", "("});
    add(Infix, 4, 4, {".*", "->*"});
    add(Infix, 5, 5, {"*", "/", "%"});
    add(Infix, 6, 6, {"+", "-"});
    add(Infix, 7, 6, {"<<", ">>"});
    add(Infix, 8, 6, {">", "<", ">=", "<="});
    add(Infix, 9, 6, {"==", "!="});
    add(Infix, 10, 6, {"&"});
    add(Infix, 11, 6, {"^"});
    add(Infix, 12, 6, {"|"});
    add(Infix, 13, 13, {"&&"});
    add(Infix, 14, 13, {"||"});
    add(Infix, 15, 15, {":", "?"});
    add(Infix, 15, 8, {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "^=", "|="});
    add(Infix, 17, 17, {","});
    add(Enclosed, 20, 20, {"(", "["});
    return t;
  }();
  return table;
}

// The table's entry, or the unknown precedence.
SPrecedence lookupPrecedence(std::string_view op, EAffix affix) {
  if (affix < Infix || affix > Enclosed)
    return {};
  const uint32_t key = packKey(op, affix);
  if (key == NoKey)
    return {};
  return precedenceTable().find(key);
}

// A precedence with a view of its operator text, for the bracket rule,
// which needs no copy of the text.
struct SPrecedenceView {
  SPrecedence Prec;
  std::string_view Op;
};

SPrecedenceView viewPrecedence(std::string_view op, EAffix affix) {
  SPrecedence p = lookupPrecedence(op, affix);
  if (p.Level == -1)
    return {};
  return {p, op};
}

SPrecedenceOp withText(const SPrecedenceView &v) { return {v.Prec, std::string(v.Op)}; }

} // namespace

SPrecedenceOp getOperatorPrecedence(const std::string &op, EAffix affix) {
  return withText(viewPrecedence(op, affix));
}

namespace {

// The precedence of the children c[0] .. c[n-1].
SPrecedenceView precedenceOf(const std::shared_ptr<SOutToken> *c, size_t n) {
  switch (n) {
  case 1:
    if (!c[0]->isTerminal())
      return precedenceOf(c[0]->Child.data(), c[0]->Child.size());
    return {SPrecedence{100, 100}, {}};
  case 2:
    if (c[0]->Type == Operator || c[0]->Type == UnaryOperator)
      return viewPrecedence(c[0]->Str, Prefix);
    if (c[1]->Type == Operator)
      return viewPrecedence(c[1]->Str, Postfix);
    return {};
  case 3:
    if (c[1]->Type == Operator)
      return viewPrecedence(c[1]->Str, Infix);
    return {};
  default:
    return {};
  }
}

} // namespace

SPrecedenceOp getOperatorPrecedence(const std::vector<std::shared_ptr<SOutToken>> &children) {
  return withText(precedenceOf(children.data(), children.size()));
}

SPrecedenceOp getOperatorPrecedence(const SOutTokenList &children) {
  return withText(precedenceOf(children.data(), children.size()));
}

SPrecedenceOp getOperatorPrecedence(const std::shared_ptr<SOutToken> &t) {
  if (!t->isTerminal())
    return getOperatorPrecedence(t->Child);
  return {SPrecedence{100, 100}, ""};
}

std::shared_ptr<SOutToken> eliminateRoundBracket(bool strict, std::shared_ptr<SOutToken> operand,
                                                 const std::string &op, EAffix affix,
                                                 bool AllowSameLevel) {
  if (operand->isTerminal() || operand->Child.size() < 2 ||
      !isChar(operand->Child.front()->Str, '(') || !isChar(operand->Child.back()->Str, ')'))
    return operand;
  SPrecedence P = lookupPrecedence(op, affix);
  SPrecedenceView C = precedenceOf(operand->Child.data() + 1, operand->Child.size() - 2);
  if (P.Level == -1 || C.Prec.Level == -1)
    return operand;
  bool drop;
  if (strict)
    drop = AllowSameLevel && C.Prec == P && C.Op == op;
  else
    drop = C.Prec.Level < P.OperandLimit || (AllowSameLevel && C.Prec == P);
  if (drop) {
    keepBracket(std::move(operand->Child.back()));
    operand->Child.pop_back();
    keepBracket(std::move(operand->Child.front()));
    operand->Child.erase(operand->Child.begin());
  }
  return operand;
}

std::shared_ptr<SOutToken> eliminateRoundBracket(CCompileContext &ctx,
                                                 std::shared_ptr<SOutToken> operand,
                                                 const std::string &op, EAffix affix,
                                                 bool AllowSameLevel) {
  const auto &lang = ctx.getOptions().OutLanguage;
  return eliminateRoundBracket(lang && lang->strictRoundBrackets(), std::move(operand), op, affix,
                               AllowSameLevel);
}

std::shared_ptr<SOutToken> outCStr(std::string_view text) {
  TQBString<char> s = CLang::FormatCString(TPLCSTR<char>(text.data(), (int)text.size()));
  return makeToken(std::string(s), String);
}

std::shared_ptr<SOutToken> outDT(CCompileContext &ctx, const CDataType &dt) {
  return makeToken(dt.formatC(ctx), Keyword);
}

std::shared_ptr<SOutToken> outPreprocessor(std::string_view text) {
  auto t = makeToken(std::string(text), Preprocessor);
  t->SpaceAfter = 1;
  return t;
}

} // namespace BuildToken

std::shared_ptr<SOutToken> outCommentLine(bool singleLine, std::shared_ptr<SOutToken> content) {
  auto g = makeToken(content->SrcPos);
  if (singleLine)
    return g << makeToken("// ", Comment) << content << "\n";
  return g << makeToken("/* ", Comment) << content << makeToken(" */", Comment) << "\n";
}

std::shared_ptr<SOutToken> outCommentLine(CCompileContext &ctx,
                                          std::shared_ptr<SOutToken> content) {
  const auto &lang = ctx.getOptions().OutLanguage;
  return outCommentLine(!lang || lang->hasSingleLineComment(), std::move(content));
}

std::shared_ptr<SOutToken> outCommentLine(CCompileContext &ctx, const std::string &text) {
  if (text.empty())
    return outCommentLine(ctx, makeToken(MatrixAST::CPos()));
  return outCommentLine(ctx, makeToken(text, Comment));
}
