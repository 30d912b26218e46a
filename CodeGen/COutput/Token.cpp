#include "CodeGen/COutput/Token.h"

#include <cassert>

SOutToken::SOutToken(std::string str, ETokenType type) : Type(type), Str(std::move(str)) {
  assert(Str.size() > 0 && "Str.size() > 0");
}

std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1,
                                      std::shared_ptr<SOutToken> t2) {
  assert(!t1->isTerminal() && "!t1->isTerminal()");
  assert(t2 && "t2");
  // The blanks around the appended token come with the C writer.
  t1->Child.push_back(std::move(t2));
  return t1;
}

std::shared_ptr<SOutToken> operator<<(std::shared_ptr<SOutToken> t1, const std::string &text) {
  bool sep = text == "," || text == ";" || text == "\n";
  // Made as a group and turned into a terminal: this path takes empty texts.
  auto t = std::make_shared<SOutToken>(MatrixAST::CPos());
  t->Type = sep ? Separator : Operator;
  t->Str = text;
  return std::move(t1) << t;
}

namespace BuildToken {

std::shared_ptr<SOutToken> eliminateRoundBracket(CCompileContext &,
                                                 std::shared_ptr<SOutToken> operand,
                                                 const std::string &, EAffix, bool) {
  // Keeping the brackets is always correct; removing them comes with the
  // precedence table of the C writer.
  return operand;
}

} // namespace BuildToken
