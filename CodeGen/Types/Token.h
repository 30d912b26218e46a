// Output tokens: all generated C text is built as a tree of terminals and
// groups before a character is written. Appending decides the blanks, the
// writer adds indentation after braces and, when asked, records where every
// token stands in the written text and which source position it stands for.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "CodeGen/Basic/MatrixParserToken.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/NodeAllocator.h"

class CCompileContext;
class CDataType;

// Display names by token type (groups have none); the report lower-cases
// them for its class names.
extern const char *const TokenTypeStr[15];

// Where a token stands in the written text; End is after the last character.
struct STokenPos {
  MatrixAST::SLineCol Start;
  MatrixAST::SLineCol End;

  // By start; for equal starts the longer extent first.
  bool operator<(const STokenPos &o) const {
    if (Start != o.Start)
      return Start < o.Start;
    return o.End < End;
  }
  bool operator==(const STokenPos &o) const { return Start == o.Start && End == o.End; }
};

struct SOutToken;
// Asks for every cache line of a token (and of its reference count just
// before it): a walk reads fields of all of them.
inline void prefetchToken(const SOutToken *t);

// A group's children, in the node memory like the tokens themselves.
using SOutTokenList =
    std::vector<std::shared_ptr<SOutToken>, MatrixAST::SNodeAllocator<std::shared_ptr<SOutToken>>>;

struct SOutToken {
  // What every walk and every append reads first, next to the reference
  // count; the positions, which only writing with positions reads, last.
  // No padding but two bytes (a tree holds hundreds of thousands of
  // tokens).
  ETokenType Type = Group;
  int8_t SpaceBefore = 0;
  int8_t SpaceAfter = 0;
  std::string Str;
  SOutTokenList Child;
  MatrixAST::CPos SrcPos;
  STokenPos Pos;

  // A terminal; the text must not be empty.
  SOutToken(std::string str, ETokenType type);
  // A group standing for a source position.
  explicit SOutToken(const MatrixAST::CPos &pos) : Type(Group), SrcPos(pos) {}
  SOutToken(const SOutToken &) = default;
  SOutToken(SOutToken &&) = default;
  SOutToken &operator=(const SOutToken &) = default;
  SOutToken &operator=(SOutToken &&) = default;
  // Frees the children in their order, asking for the next ones ahead
  // while one is freed, so that the fetches overlap instead of following
  // one another.
  ~SOutToken() {
    if (!Child.empty())
      releaseChildren();
  }

  bool isTerminal() const { return Type < 12; }

  // Writes the tree.
  void output(std::ostream &os) const;
  // Writes the tree and records Pos of every token and SrcPos of every
  // terminal.
  void outputUpdatePos(std::ostream &os);
  void outputUpdatePos(std::string &text);
  // Both trees write the same text.
  bool equalOutput(const SOutToken &other) const;
  // Writes the tree without positions and frees every token that nobody
  // else holds as soon as it is written: one walk over memory instead of a
  // second one for the release. What is left of the tree is only to be
  // freed.
  void outputRelease(std::string &text);

private:
  void releaseChildren();
};

inline void prefetchToken(const SOutToken *t) {
  // The reference count is the 16 bytes before the token (makeToken).
  constexpr size_t Count = 16;
  MatrixAST::prefetchBytes<true>(
      reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(t) - Count),
      Count + sizeof(SOutToken));
}

// Tokens are made here rather than by std::make_shared: a tree holds
// hundreds of thousands of them, so they come from the node pool.
std::shared_ptr<SOutToken> makeToken(std::string str, ETokenType type);
std::shared_ptr<SOutToken> makeToken(const MatrixAST::CPos &pos);

// The state of one writing of a tree.
class CTokenOutput {
public:
  CTokenOutput(std::ostream &os, bool updatePos) : m_Os(&os), UpdatePos(updatePos) {}
  // Appends to a string instead of a stream.
  CTokenOutput(std::string &text, bool updatePos) : m_Text(&text), UpdatePos(updatePos) {}
  // Writes nothing, only compares with `expected`, and stops at the first
  // difference: sameAsExpected() tells whether the text was exactly it.
  explicit CTokenOutput(std::string_view expected)
      : m_Expected(expected), m_Comparing(true), UpdatePos(false) {}
  bool sameAsExpected() const { return !m_Differs && m_Compared == m_Expected.size(); }
  // Writes one token; `P` is the source position inherited from above.
  void output(SOutToken *t, const MatrixAST::CPos &P) { outputToken(t, &P, false); }
  // The same, freeing the tokens below `t` that are held by their group
  // alone once they are written.
  void outputRelease(SOutToken *t) { outputToken(t, nullptr, true); }

  int32_t Indent = 0;
  bool AtLineStart = false;

private:
  // The inherited position goes down by address: a copy per token would
  // count references of the file name.
  // `release`: the path down to `t` is held once at every level, so the
  // children of `t` that are held once go as soon as they are written.
  void outputToken(SOutToken *t, const MatrixAST::CPos *P, bool release);
  void write(std::string_view text);
  void writeSpaces(size_t n);

  std::ostream *m_Os = nullptr;
  std::string *m_Text = nullptr;
  std::string_view m_Expected;
  size_t m_Compared = 0;
  bool m_Comparing = false;
  bool m_Differs = false;
  bool UpdatePos;
  MatrixAST::SLineCol m_Cur{1, 0, 1};
};

// A list separator: written before every item but the first.
template <class T> struct CJoin {
  T Text;
  bool First = true;
  explicit CJoin(T text) : Text(text) {}
};

// Appends t2 to the group t1 and returns t1.
std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, std::shared_ptr<SOutToken> t2);
// Appends a terminal of the text: a separator for ",", ";" and "\n", else an
// operator.
std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, const std::string &text);
// The same without a string of its own for the text.
std::shared_ptr<SOutToken> appendText(std::shared_ptr<SOutToken> t1, std::string_view text);
inline std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, const char *text) {
  return appendText(std::move(t1), text);
}

template <class T>
std::shared_ptr<SOutToken> &operator<<(std::shared_ptr<SOutToken> &t, CJoin<T> &join) {
  if (!join.First)
    t << std::string(join.Text);
  join.First = false;
  return t;
}

template <class T> std::ostream &operator<<(std::ostream &os, CJoin<T> &join) {
  if (!join.First)
    os << join.Text;
  join.First = false;
  return os;
}

// The leftmost and rightmost terminal; an empty group is both itself.
std::shared_ptr<SOutToken> getLeft(std::shared_ptr<SOutToken> t);
std::shared_ptr<SOutToken> getRight(std::shared_ptr<SOutToken> t);

namespace BuildToken {

enum EAffix : int32_t {
  Infix = 0,
  Prefix = 1,
  Postfix = 2,
  // An operand inside the brackets of a call or subscript.
  Enclosed = 3,
};

// Level 1 binds tightest; both -1 when the operator is unknown.
struct SPrecedence {
  int32_t Level = -1;
  int32_t OperandLimit = -1;
  bool operator==(const SPrecedence &o) const {
    return Level == o.Level && OperandLimit == o.OperandLimit;
  }
};

// A precedence with the operator text it was asked for (empty for an
// unknown operator or an atom).
struct SPrecedenceOp {
  SPrecedence Prec;
  std::string Op;
};

SPrecedenceOp getOperatorPrecedence(const std::string &op, EAffix affix);
SPrecedenceOp getOperatorPrecedence(const std::vector<std::shared_ptr<SOutToken>> &children);
SPrecedenceOp getOperatorPrecedence(const SOutTokenList &children);
SPrecedenceOp getOperatorPrecedence(const std::shared_ptr<SOutToken> &t);

// The operand, with one pair of round brackets removed where the precedence
// of `op` allows it.
std::shared_ptr<SOutToken> eliminateRoundBracket(CCompileContext &ctx,
                                                 std::shared_ptr<SOutToken> operand,
                                                 const std::string &op, EAffix affix,
                                                 bool AllowSameLevel);
// The same with the language's bracket rule given directly.
std::shared_ptr<SOutToken> eliminateRoundBracket(bool strict, std::shared_ptr<SOutToken> operand,
                                                 const std::string &op, EAffix affix,
                                                 bool AllowSameLevel);

// A String terminal holding the C string literal of the text.
std::shared_ptr<SOutToken> outCStr(std::string_view text);
// The C type of a data type, one Keyword terminal.
std::shared_ptr<SOutToken> outDT(CCompileContext &ctx, const CDataType &dt);
// A preprocessor word followed by one blank.
std::shared_ptr<SOutToken> outPreprocessor(std::string_view text);

} // namespace BuildToken

// One comment line around the content.
std::shared_ptr<SOutToken> outCommentLine(CCompileContext &ctx, std::shared_ptr<SOutToken> content);
std::shared_ptr<SOutToken> outCommentLine(CCompileContext &ctx, const std::string &text);
std::shared_ptr<SOutToken> outCommentLine(bool singleLine, std::shared_ptr<SOutToken> content);
