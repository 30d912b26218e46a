// Token streams of the Scilab scanner: blanks inside brackets, comments and
// markers, quotes, numbers and Scilab's own operators.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "CodeGen/Frontend/MatrixParserContext.h"
#include "ScilabParser.hpp"

namespace {

std::string tokenName(int code) {
  static const char *const named[] = {"IDENTIFIER", "STRING_LITERAL",
                                      "CONSTANT",   "CONSTIDENTIFIER",
                                      "ARRAYMUL",   "ARRAYPOW",
                                      "ARRAYDIV",   "ARRAYRDIV",
                                      "KRON",       "LE_OP",
                                      "GE_OP",      "EQ_OP",
                                      "NE_OP",      "SCAND",
                                      "SCOR",       "SPACE",
                                      "IF",         "ELSE",
                                      "ELSEIF",     "WHILE",
                                      "CONTINUE",   "FOR",
                                      "BREAK",      "RETURN",
                                      "END",        "DO",
                                      "THEN",       "FUNCTION",
                                      "TRANSPOSE",  "NCTRANSPOSE",
                                      "CR",         "GLOBAL",
                                      "CLEAR"};
  if (code >= 258 && code < 258 + int(sizeof named / sizeof *named))
    return named[code - 258];
  return std::string(1, char(code));
}

struct SLexed {
  std::string Stream;
  std::deque<SMatrixParserToken> Records;
  bool RecordsInOrder = false;
};

SLexed lex(const std::string &src) {
  SLexed out;
  SMatrixParserContext ctx;
  ctx.FileName = std::make_shared<std::string>("t.sce");
  std::string copy = src;
  ctx.Input = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
  yy_context = &ctx;
  yyscilab_reset_brackets();
  yyscilab_lloc = {1, 1, 1, 1};
  for (int tok; (tok = yyscilab_lex(ctx)) != 0;) {
    if (!out.Stream.empty())
      out.Stream += ' ';
    out.Stream += tokenName(tok);
    if (tok == IDENTIFIER || tok == CONSTANT || tok == CONSTIDENTIFIER || tok == STRING_LITERAL) {
      out.Stream += "(" + *yyscilab_lval.Text + ")";
      delete yyscilab_lval.Text;
    }
  }
  // The end of the input stays the end.
  EXPECT_EQ(yyscilab_lex(ctx), 0);
  EXPECT_EQ(ctx.Text, src);
  yyscilab_lex_destroy();
  std::fclose(ctx.Input);
  yy_context = nullptr;
  out.Records = ctx.Tokens;
  out.RecordsInOrder = ctx.TokensInOrder;
  return out;
}

struct SCase {
  const char *Source;
  const char *Tokens;
};

TEST(ScilabLexer, TokenStreams) {
  const SCase cases[] = {
      // Inside square brackets a blank before an element start separates.
      {"[1 -2]", "[ CONSTANT(1) SPACE - CONSTANT(2) ]"},
      {"[1 - 2]", "[ CONSTANT(1) - CONSTANT(2) ]"},
      {"[a %pi]", "[ IDENTIFIER(a) SPACE CONSTIDENTIFIER(pi) ]"},
      {"[a (1)]", "[ IDENTIFIER(a) SPACE ( CONSTANT(1) ) ]"},
      {"[a(1)]", "[ IDENTIFIER(a) ( CONSTANT(1) ) ]"},
      {"a (1)", "IDENTIFIER(a) ( CONSTANT(1) )"},
      {"[a 'b']", "[ IDENTIFIER(a) SPACE STRING_LITERAL(b) ]"},
      {"[a \"b\"]", "[ IDENTIFIER(a) SPACE STRING_LITERAL(b) ]"},
      {"[1 ...\n-2]", "[ CONSTANT(1) SPACE - CONSTANT(2) ]"},
      {"f(a -b)", "IDENTIFIER(f) ( IDENTIFIER(a) - IDENTIFIER(b) )"},
      // A whole name after a blank is one element, also one that begins
      // with a keyword; a keyword of its own stays one.
      {"[a done]", "[ IDENTIFIER(a) SPACE IDENTIFIER(done) ]"},
      {"[a forx]", "[ IDENTIFIER(a) SPACE IDENTIFIER(forx) ]"},
      {"[a end]", "[ IDENTIFIER(a) END ]"},
      // Outside brackets a blank never separates, also not after a condition.
      {"if x then y=1, end", "IF IDENTIFIER(x) THEN IDENTIFIER(y) = CONSTANT(1) , END"},
      {"if x y=1 end", "IF IDENTIFIER(x) IDENTIFIER(y) = CONSTANT(1) END"},
      {"while i < 3 do", "WHILE IDENTIFIER(i) < CONSTANT(3) DO"},
      // Keywords and operators of their own.
      {"endfunction", "END"},
      {"x = 2**3", "IDENTIFIER(x) = CONSTANT(2) ^ CONSTANT(3)"},
      {"a.*.b", "IDENTIFIER(a) KRON IDENTIFIER(b)"},
      {"a.*b", "IDENTIFIER(a) ARRAYMUL IDENTIFIER(b)"},
      {"a<>b a~=b", "IDENTIFIER(a) NE_OP IDENTIFIER(b) IDENTIFIER(a) NE_OP IDENTIFIER(b)"},
      {"x($)", "IDENTIFIER(x) ( $ )"},
      {"x([1 $])", "IDENTIFIER(x) ( [ CONSTANT(1) SPACE $ ] )"},
      {"a&&b||c", "IDENTIFIER(a) SCAND IDENTIFIER(b) SCOR IDENTIFIER(c)"},
      {"break continue clear global return function",
       "BREAK CONTINUE CLEAR GLOBAL RETURN FUNCTION"},
      // Comments and markers.
      {"x // c\ny", "IDENTIFIER(x) CR IDENTIFIER(y)"},
      {"/*ZQV~:*/ x = 1\ny", "CR IDENTIFIER(y)"},
      {"//ZQV?: y = 1", "IDENTIFIER(y) = CONSTANT(1)"},
      {"//RDL?: y", "IDENTIFIER(y)"},
      {"a /* b\nc */ d", "IDENTIFIER(a) IDENTIFIER(d)"},
      {"/**/x", "IDENTIFIER(x)"},
      {"x\r\ny", "IDENTIFIER(x) CR IDENTIFIER(y)"},
      // Strings: a doubled single quote continues; two double quotes in a
      // row end one string and begin the next.
      {"'ab''c'", "STRING_LITERAL(ab''c)"},
      {"\"ab\"\"c\"", "STRING_LITERAL(ab) STRING_LITERAL(c)"},
      {"a'", "IDENTIFIER(a) TRANSPOSE"},
      {"x.'", "IDENTIFIER(x) NCTRANSPOSE"},
      {"s.a'", "IDENTIFIER(s) . IDENTIFIER(a) TRANSPOSE"},
      // Numbers: no imaginary suffix.
      {"1i", "CONSTANT(1) IDENTIFIER(i)"},
      {"1d3 2E+4 (.25)", "CONSTANT(1d3) CONSTANT(2E+4) ( CONSTANT(.25) )"},
      {"x = 1.;", "IDENTIFIER(x) = CONSTANT(1.) ;"},
      {"1.*2", "CONSTANT(1) ARRAYMUL CONSTANT(2)"},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(lex(c.Source).Stream, c.Tokens) << "source: " << c.Source;
}

TEST(ScilabLexer, BracketHistoryGrowsBeyondAnyFixedDepth) {
  std::string src(1000, '(');
  src += "[1 -2]";
  EXPECT_NE(lex(src).Stream.find("[ CONSTANT(1) SPACE - CONSTANT(2) ]"), std::string::npos);
}

TEST(ScilabLexer, LongLiteralIsOneToken) {
  const std::string digits(5000, '7');
  EXPECT_EQ(lex(digits).Stream, "CONSTANT(" + digits + ")");
}

struct SRecord {
  ETokenType Kind;
  uint64_t Line1;
  int32_t Col1;
  uint64_t Line2;
  int32_t Col2;
};

void expectRecords(const std::string &src, const std::vector<SRecord> &want) {
  const SLexed l = lex(src);
  ASSERT_EQ(l.Records.size(), want.size()) << src;
  // The report takes the records as they are when told so.
  EXPECT_TRUE(l.RecordsInOrder) << src;
  size_t i = 0;
  for (const SMatrixParserToken &t : l.Records) {
    const SRecord &w = want[i++];
    EXPECT_EQ(t.kind, w.Kind) << src << " record " << i;
    EXPECT_EQ(t.begin, MatrixAST::SLineCol(w.Line1, w.Col1)) << src << " record " << i;
    EXPECT_EQ(t.end, MatrixAST::SLineCol(w.Line2, w.Col2)) << src << " record " << i;
  }
}

TEST(ScilabLexer, TokenRecords) {
  // The marker that comments its whole line is one record to the line end.
  expectRecords("/*ZQV~:*/ x = 1\ny", {{TokenType_Comment, 1, 1, 1, 16},
                                       {TokenType_Separator, 1, 16, 1, 17},
                                       {TokenType_Identifier, 2, 1, 2, 2}});
  // The other marker is a comment by itself.
  expectRecords("//ZQV?: y = 1", {{TokenType_Comment, 1, 1, 1, 8},
                                  {TokenType_Identifier, 1, 9, 1, 10},
                                  {TokenType_Operator, 1, 11, 1, 12},
                                  {TokenType_Number, 1, 13, 1, 14}});
  // A block comment runs from "/*" to one past its "/".
  expectRecords("/* a\nb */", {{TokenType_Comment, 1, 1, 2, 5}});
  // The separator of an element start sits where the element begins: the
  // element's record takes its place, one record per start.
  expectRecords("[a %pi]", {{TokenType_Operator, 1, 1, 1, 2},
                            {TokenType_Identifier, 1, 2, 1, 3},
                            {TokenType_Identifier, 1, 4, 1, 7},
                            {TokenType_Operator, 1, 7, 1, 8}});
}

} // namespace
