// Output tokens: all generated C text is built as a tree of terminals and
// groups before a character is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_Pos.h"

class CCompileContext;

enum ETokenType : int32_t {
  Operator = 0,
  UnaryOperator = 1,
  Identifier = 2,
  Separator = 3,
  Number = 4,
  Keyword = 5,
  String = 6,
  Comment = 7,
  Function = 8,
  Variable = 9,
  UnknownC = 10,
  Preprocessor = 11,
  // Values from here on are groups.
  Group = 13,
  FunctionGroup = 14,
};

// Where a token stands in the written text; End is after the last character.
struct STokenPos {
  MatrixAST::SLineCol Start;
  MatrixAST::SLineCol End;
};

struct SOutToken {
  ETokenType Type = Group;
  std::string Str;
  int8_t SpaceBefore = 0;
  int8_t SpaceAfter = 0;
  std::vector<std::shared_ptr<SOutToken>> Child;
  STokenPos Pos;
  MatrixAST::CPos SrcPos;

  // A terminal; the text must not be empty.
  SOutToken(std::string str, ETokenType type);
  // A group standing for a source position.
  explicit SOutToken(const MatrixAST::CPos &pos) : Type(Group), SrcPos(pos) {}

  bool isTerminal() const { return Type < 12; }
};

// Appends t2 to the group t1 and returns t1.
std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, std::shared_ptr<SOutToken> t2);
// Appends a terminal of the text: a separator for ",", ";" and "\n", else an
// operator.
std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, const std::string &text);

namespace BuildToken {

enum EAffix : int32_t {
  Infix = 0,
  Prefix = 1,
  Postfix = 2,
  // An operand inside the brackets of a call or subscript.
  Enclosed = 3,
};

// The operand, with one pair of round brackets removed where the precedence
// of `op` allows it.
std::shared_ptr<SOutToken> eliminateRoundBracket(CCompileContext &ctx,
                                                 std::shared_ptr<SOutToken> operand,
                                                 const std::string &op, EAffix affix,
                                                 bool AllowSameLevel);

} // namespace BuildToken
