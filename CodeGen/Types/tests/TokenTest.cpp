// Output tokens: the appending blanks, writing with indentation and
// positions, brackets by precedence, string literals and joins.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CodeGen/Types/Token.h"

using MatrixAST::CPos;
using MatrixAST::SLineCol;

namespace {

std::shared_ptr<SOutToken> group() { return std::make_shared<SOutToken>(CPos()); }
std::shared_ptr<SOutToken> tok(const std::string &s, ETokenType t) {
  return std::make_shared<SOutToken>(s, t);
}
std::string write(const std::shared_ptr<SOutToken> &t) {
  std::ostringstream os;
  t->output(os);
  return os.str();
}

// a op b as a bracketed operand group: "(" a op b ")".
std::shared_ptr<SOutToken> bracketed(std::shared_ptr<SOutToken> inner) {
  return group() << "(" << inner << ")";
}
std::shared_ptr<SOutToken> bin(const std::string &a, const std::string &op, const std::string &b) {
  return group() << tok(a, Identifier) << op << tok(b, Identifier);
}

} // namespace

TEST(Token, GroupsTerminalsAndChecks) {
  auto g = std::make_shared<SOutToken>(CPos::create("a.m"));
  EXPECT_FALSE(g->isTerminal());
  EXPECT_EQ(g->Type, Group);
  auto t = std::make_shared<SOutToken>("x", Identifier);
  EXPECT_TRUE(t->isTerminal());
  EXPECT_EQ(t->SrcPos.Instance, -1);
  auto r = g << t << std::string(",") << std::string("+");
  EXPECT_EQ(r, g);
  ASSERT_EQ(g->Child.size(), 3u);
  EXPECT_EQ(g->Child[1]->Type, Separator);
  EXPECT_EQ(g->Child[2]->Type, Operator);
  EXPECT_STREQ(TokenTypeStr[UnaryOperator], "Operator");
  EXPECT_STREQ(TokenTypeStr[Preprocessor], "Preprocessor");

  EXPECT_DEATH(t << std::make_shared<SOutToken>("y", Identifier), "!t1->isTerminal()");
  EXPECT_DEATH(g << std::shared_ptr<SOutToken>(), "t2");
  EXPECT_DEATH(SOutToken("", Number), "Str.size\\(\\) > 0");
}

TEST(Token, AppendingDecidesTheBlanks) {
  struct SCase {
    std::function<std::shared_ptr<SOutToken>()> Build;
    const char *Text;
  };
  const SCase cases[] = {
      {[] { return group() << tok("a", Identifier) << "+" << tok("b", Identifier); }, "a + b"},
      {[] { return group() << tok("i", Identifier) << "++"; }, "i++"},
      {[] {
         return group() << tok("s", Identifier) << "." << tok("a", Identifier) << "->"
                        << tok("b", Identifier);
       },
       "s.a->b"},
      {[] {
         return group() << "sizeof"
                        << "(" << tok("x", Identifier) << ")";
       },
       "sizeof(x)"},
      {[] { return group() << tok("a", Identifier) << "[" << tok("1", Number) << "]"; }, "a[1]"},
      {[] {
         return group() << tok("f", Function) << "(" << tok("a", Identifier) << ","
                        << tok("b", Identifier) << ")"
                        << ";"
                        << "\n";
       },
       "f(a, b); \n"},
      // Two literals in a row are kept apart; a number after a name is not.
      {[] { return group() << tok("1", Number) << tok("2", Number); }, "1 2"},
      {[] { return group() << tok("x", Identifier) << tok("2", Number); }, "x2"},
      {[] { return group() << tok("\"a\"", String) << tok("b", UnknownC); }, "\"a\" b"},
      // A group starting with a blank after a blank: one blank.
      {[] {
         return group() << tok("a", Identifier) << "=" << (group() << "-" << tok("b", Identifier));
       },
       "a = - b"},
      {[] { return group() << tok("return", Keyword) << tok("x", Identifier); }, "return x"},
      // A keyword keeps no blank before ")" or ";".
      {[] { return group() << tok("f", Function) << "(" << tok("void", Keyword) << ")"; },
       "f(void)"},
      {[] { return group() << tok("break", Keyword) << ";"; }, "break; "},
      {[] {
         return group() << "{" << tok("1", Number) << "}"
                        << ";";
       },
       " {1}; "},
      {[] {
         return group() << tok("x", Identifier) << "{"
                        << "}";
       },
       "x {} "},
  };
  for (auto &c : cases)
    EXPECT_EQ(write(c.Build()), c.Text);

  // The appended group's first blank goes: one blank between "=" and "-".
  auto inner = group() << "-" << tok("b", Identifier);
  auto outer = group() << tok("a", Identifier) << "=" << inner;
  EXPECT_EQ(getLeft(inner)->SpaceBefore, 0);
  EXPECT_EQ(getRight(outer)->Str, "b");
  auto empty = group();
  EXPECT_EQ(getLeft(empty), empty);
}

TEST(Token, JoinWritesBetweenItems) {
  auto g = group();
  CJoin<const char *> sep(",");
  for (const char *s : {"a", "b", "c"})
    g << sep << tok(s, Identifier);
  EXPECT_EQ(write(g), "a, b, c");
  std::ostringstream os;
  CJoin<std::string> j(std::string("|"));
  for (int i = 0; i < 3; ++i)
    os << j << i;
  EXPECT_EQ(os.str(), "0|1|2");
}

TEST(Token, WritingIndentsAndRecordsPositions) {
  auto g = group() << "{"
                   << "\n"
                   << tok("x", Identifier) << "\n"
                   << "}";
  EXPECT_EQ(write(g), " {\n  x\n} ");

  // "ab" written at line 3, column 5.
  auto ab = tok("ab", Identifier);
  auto t = group() << tok("\n", Separator) << tok("\n", Separator) << tok("1234", Identifier) << ab;
  std::ostringstream os;
  t->outputUpdatePos(os);
  EXPECT_EQ(ab->Pos.Start, (SLineCol(3, 0, 5)));
  EXPECT_EQ(ab->Pos.End, (SLineCol(3, 0, 7)));
  EXPECT_EQ(t->Pos.Start, (SLineCol(1, 0, 1)));
  EXPECT_EQ(t->Pos.End, (SLineCol(3, 0, 7)));

  auto multi = tok("a\nb", UnknownC);
  std::ostringstream os2;
  (group() << multi)->outputUpdatePos(os2);
  EXPECT_EQ(multi->Pos.Start, (SLineCol(1, 0, 1)));
  EXPECT_EQ(multi->Pos.End, (SLineCol(2, 0, 2)));

  // Source positions: the innermost positioned group wins.
  auto file = std::make_shared<std::string>("t.m");
  CPos outerPos(file, SLineCol(1, 1), SLineCol(1, 9));
  CPos innerPos(file, SLineCol(1, 3), SLineCol(1, 5));
  auto a = tok("a", Identifier), b = tok("b", Identifier);
  auto tree = std::make_shared<SOutToken>(outerPos)
              << a << (std::make_shared<SOutToken>(innerPos) << b);
  std::ostringstream os3;
  tree->outputUpdatePos(os3);
  EXPECT_EQ(a->SrcPos.Begin, outerPos.Begin);
  EXPECT_EQ(b->SrcPos.Begin, innerPos.Begin);

  // Same text, other grouping.
  auto x = group() << tok("a", Identifier) << (group() << "+" << tok("b", Identifier));
  auto y = group() << (group() << tok("a", Identifier) << "+") << tok("b", Identifier);
  EXPECT_TRUE(x->equalOutput(*y));
  EXPECT_FALSE(x->equalOutput(*bin("a", "-", "b")));
}

TEST(Token, CStringLiterals) {
  EXPECT_EQ(BuildToken::outCStr("a\"b\\c\nd")->Str, "\"a\\\"b\\\\c\\nd\"");
  EXPECT_EQ(BuildToken::outCStr(std::string(1, '\1'))->Str, "\"\\001\"");
  EXPECT_EQ(BuildToken::outCStr("x")->Type, String);
  EXPECT_EQ(BuildToken::outPreprocessor("#include")->SpaceAfter, 1);
}

TEST(Token, RoundBracketsFollowPrecedence) {
  using namespace BuildToken;
  struct SCase {
    std::shared_ptr<SOutToken> Inner;
    const char *Op;
    EAffix Affix;
    bool AllowSame;
    bool Strict;
    bool Dropped;
  };
  const SCase cases[] = {
      {bin("a", "*", "b"), "+", Infix, true, false, true},   // (a*b)+c
      {bin("a", "+", "b"), "*", Infix, true, false, false},  // (a+b)*c
      {bin("a", "+", "b"), "+", Infix, true, false, true},   // (a+b)+c, left
      {bin("b", "+", "c"), "+", Infix, false, false, false}, // a+(b+c)
      {bin("a", "+", "b"), "<<", Infix, true, false, false}, // (a+b)<<c
      {bin("a", "<<", "b"), "+", Infix, true, false, false}, // (a<<b)+c
      {bin("a", "==", "b"), "&", Infix, true, false, false}, // (a==b)&c
      {bin("a", "*", "b"), "<<", Infix, true, false, true},  // (a*b)<<c
      {bin("a", "==", "b"), "&&", Infix, true, false, true}, // (a==b)&&c
      {bin("a", "&&", "b"), "||", Infix, true, false, false},
      {bin("a", ">", "b"), "=", Infix, true, false, false}, // x=(a>b)
      {bin("a", "+", "b"), "=", Infix, true, false, true},  // x=(a+b)
      {bin("a", "+", "b"), "(", Enclosed, true, false, true},
      {group() << tok("x", Identifier), "+", Infix, true, false, false},
      {bin("a", "+", "b"), "@", Infix, true, false, false},
      // Strict brackets: only the same operator at the same level goes.
      {bin("a", "*", "b"), "+", Infix, true, true, false},
      {bin("a", "-", "b"), "+", Infix, true, true, false},
      {bin("a", "+", "b"), "+", Infix, true, true, true},
  };
  for (auto &c : cases) {
    auto operand = bracketed(c.Inner);
    auto result = eliminateRoundBracket(c.Strict, operand, c.Op, c.Affix, c.AllowSame);
    EXPECT_EQ(result, operand);
    bool dropped = result->Child.empty() || result->Child.front()->Str != "(";
    EXPECT_EQ(dropped, c.Dropped) << write(c.Inner) << " in " << c.Op;
  }
  // (a*b)+c written.
  auto sum =
      group() << eliminateRoundBracket(false, bracketed(bin("a", "*", "b")), "+", Infix, true)
              << "+" << tok("c", Identifier);
  EXPECT_EQ(write(sum), "a * b + c");
  // A conditional has five parts: no known pattern.
  auto cond = group() << tok("a", Identifier) << "?" << tok("b", Identifier) << ":"
                      << tok("c", Identifier);
  EXPECT_EQ(eliminateRoundBracket(false, bracketed(cond), "+", Infix, true)->Child.size(), 3u);
  // A terminal is returned unchanged.
  auto leaf = tok("x", Identifier);
  EXPECT_EQ(eliminateRoundBracket(false, leaf, "+", Infix, true), leaf);

  EXPECT_EQ(getOperatorPrecedence("<<", Infix).Prec.OperandLimit, 6);
  EXPECT_EQ(getOperatorPrecedence("=", Infix).Prec.OperandLimit, 8);
  EXPECT_EQ(getOperatorPrecedence("?", Prefix).Prec.Level, -1);
  EXPECT_EQ(getOperatorPrecedence(leaf).Prec.Level, 100);
}

TEST(Token, EveryPrecedenceEntryIsFound) {
  using namespace BuildToken;
  struct SEntry {
    EAffix Affix;
    int Level, Limit;
    std::vector<const char *> Ops;
  };
  const SEntry table[] = {
      {Infix, 1, 1, {"::"}},
      {Postfix, 2, 2, {"++", "--", "(", "["}},
      {Infix, 2, 2, {".", "->"}},
      {Prefix, 3, 3, {"++", "--", "+", "-", "!", "~", "*", "&", "("}},
      {Infix, 4, 4, {".*", "->*"}},
      {Infix, 5, 5, {"*", "/", "%"}},
      {Infix, 6, 6, {"+", "-"}},
      {Infix, 7, 6, {"<<", ">>"}},
      {Infix, 8, 6, {">", "<", ">=", "<="}},
      {Infix, 9, 6, {"==", "!="}},
      {Infix, 10, 6, {"&"}},
      {Infix, 11, 6, {"^"}},
      {Infix, 12, 6, {"|"}},
      {Infix, 13, 13, {"&&"}},
      {Infix, 14, 13, {"||"}},
      {Infix, 15, 15, {":", "?"}},
      {Infix, 15, 8, {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "^=", "|="}},
      {Infix, 17, 17, {","}},
      {Enclosed, 20, 20, {"(", "["}},
  };
  for (auto &e : table)
    for (const char *op : e.Ops) {
      SPrecedenceOp p = getOperatorPrecedence(op, e.Affix);
      EXPECT_EQ(p.Prec, (SPrecedence{e.Level, e.Limit})) << op << " " << e.Affix;
      EXPECT_EQ(p.Op, op);
    }
  // Texts and affixes the table does not have.
  for (auto [op, affix] : {std::pair<const char *, EAffix>{"+", Postfix},
                           {"(", Infix},
                           {"", Infix},
                           {"<<==", Infix},
                           {"->*", Prefix},
                           {"=", EAffix(7)}}) {
    SPrecedenceOp p = getOperatorPrecedence(op, affix);
    EXPECT_EQ(p.Prec, SPrecedence()) << op;
    EXPECT_EQ(p.Op, "");
  }
}

TEST(Token, EqualOutputComparesWholeTexts) {
  auto v = [](const char *s) { return tok(s, Identifier); };
  // A text that begins the other, or that the other begins, is not equal.
  EXPECT_FALSE(v("v1")->equalOutput(*bin("v1", "*", "c")));
  EXPECT_FALSE(bin("v1", "*", "c")->equalOutput(*v("v1")));
  EXPECT_FALSE(v("ab")->equalOutput(*v("abc")));
  // Blanks count: "a" is not " a".
  auto spaced = tok("a", Identifier);
  spaced->SpaceBefore = 1;
  EXPECT_FALSE(v("a")->equalOutput(*spaced));
  // The same text from differently made trees, with a line break.
  auto lines = group() << tok("a", Identifier) << "\n" << tok("b", Identifier);
  auto flat = tok("a\nb", UnknownC);
  EXPECT_TRUE(lines->equalOutput(*flat));
  EXPECT_TRUE(flat->equalOutput(*lines));
}

TEST(Token, DroppedBracketsComeBackAsFreshTokens) {
  using namespace BuildToken;
  auto operand = bracketed(bin("a", "*", "b"));
  std::shared_ptr<SOutToken> heldOpen = operand->Child.front();
  std::shared_ptr<SOutToken> close = operand->Child.back();
  // Writing with positions marks the brackets before they are dropped.
  std::ostringstream os;
  (std::make_shared<SOutToken>(CPos::create("t.m")) << operand)->outputUpdatePos(os);
  const SOutToken *closeAddress = close.get();
  close.reset();
  eliminateRoundBracket(false, operand, "+", Infix, true);
  ASSERT_EQ(operand->Child.size(), 1u);

  // Appending brackets again gives tokens as new: no blanks, positions or
  // source position of their former use. The "(" still held elsewhere is
  // not taken again.
  auto g = group() << tok("f", Function) << "(" << tok("x", Identifier) << ")";
  ASSERT_EQ(g->Child.size(), 4u);
  const auto &open = g->Child[1], &closed = g->Child[3];
  EXPECT_NE(open, heldOpen);
  EXPECT_EQ(closed.get(), closeAddress);
  for (auto &t : {open, closed}) {
    EXPECT_EQ(t->Type, Operator);
    EXPECT_EQ(t->SpaceBefore, 0);
    EXPECT_EQ(t->SpaceAfter, 0);
    EXPECT_EQ(t->Pos, STokenPos());
    EXPECT_FALSE(t->SrcPos.isKnown());
  }
  EXPECT_EQ(write(g), "f(x)");
  EXPECT_EQ(heldOpen->Str, "(");
}

// Long groups (the statements of a block) are written and freed with a
// look-ahead over their children: the text, the positions and the release
// must be those of a plain walk, whatever the shape of the children.
TEST(Token, LongGroupsWriteAndReleaseLikeShortOnes) {
  std::vector<std::shared_ptr<SOutToken>> children;
  std::vector<std::weak_ptr<SOutToken>> watched;
  auto shared = group() << tok("shared", Identifier);
  for (int i = 0; i < 40; ++i) {
    auto c = group();
    switch (i % 5) {
    case 0: { // deep
      auto inner = tok("d" + std::to_string(i), Identifier);
      watched.push_back(inner);
      std::shared_ptr<SOutToken> g = group() << inner;
      for (int k = 0; k < 30; ++k)
        g = group() << g;
      c << g;
      break;
    }
    case 1: // wide
      for (int k = 0; k < 30; ++k)
        c << tok("w" + std::to_string(k), Identifier);
      break;
    case 2: // empty groups around a terminal
      c << group() << tok("e", Identifier) << group();
      break;
    case 3: // a subtree held by several children
      c << shared;
      break;
    default:
      c << tok("t", Identifier);
    }
    c << ";"
      << "\n";
    children.push_back(c);
  }
  auto block = group();
  for (auto &c : children)
    block << c;
  std::string expected;
  for (auto &c : children)
    expected += write(c);
  EXPECT_EQ(write(block), expected);

  std::string text;
  block->outputUpdatePos(text);
  EXPECT_EQ(text, expected);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(children[i]->Pos.Start, (SLineCol(i + 1, 0, 1))) << i;
    EXPECT_EQ(children[i]->Pos.End, (SLineCol(i + 2, 0, 1))) << i;
  }

  children.clear();
  block.reset();
  for (auto &w : watched)
    EXPECT_TRUE(w.expired());
  EXPECT_EQ(shared.use_count(), 1);
}

// Writing a file without a report frees the tree while it is written: the
// text is that of a plain walk, every token held by the tree alone is gone
// when the writing returns, and a subtree held elsewhere too is written
// whole at each place and left whole.
TEST(Token, WritingThatReleasesKeepsWhatOthersHold) {
  auto shared = group() << bin("a", "+", "b");
  std::shared_ptr<SOutToken> keptChild;
  std::vector<std::weak_ptr<SOutToken>> watched;
  auto block = group();
  for (int i = 0; i < 20; ++i) {
    auto name = tok("x" + std::to_string(i), Identifier);
    watched.push_back(name);
    std::shared_ptr<SOutToken> c = group() << name << "=";
    // Inside the look-ahead of the long group and in short groups both.
    if (i % 3 == 0)
      c << shared;
    else
      c << (group() << group() << tok(std::to_string(i), Number));
    c << ";"
      << "\n";
    if (i == 7)
      keptChild = c;
    block << c;
  }
  const std::string expected = write(block);
  const std::string keptText = write(keptChild);

  std::string text;
  block->outputRelease(text);
  EXPECT_EQ(text, expected);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(watched[i].expired(), i != 7) << i;
  EXPECT_EQ(write(shared), "a + b");
  EXPECT_EQ(write(keptChild), keptText);
  block.reset();
  EXPECT_EQ(shared.use_count(), 1);
}
