// Token streams of the MATLAB scanner, where blanks, quotes, numbers and
// comments need a decision.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "CodeGen/Frontend/MatrixParserContext.h"
#include "MatlabParser.hpp"

namespace {

std::string tokenName(int code) {
  static const char *const named[] = {"IDENTIFIER",  "STRING_LITERAL",
                                      "CONSTANT",    "ICONSTANT",
                                      "ARRAYMUL",    "ARRAYPOW",
                                      "ARRAYDIV",    "ARRAYRDIV",
                                      "LE_OP",       "GE_OP",
                                      "EQ_OP",       "NE_OP",
                                      "SCAND",       "SCOR",
                                      "SPACE",       "INDEXSTART",
                                      "IF",          "ELSE",
                                      "ELSEIF",      "WHILE",
                                      "CONTINUE",    "FOR",
                                      "BREAK",       "RETURN",
                                      "END",         "SWITCH",
                                      "CASE",        "OTHERWISE",
                                      "FUNCTION",    "TRANSPOSE",
                                      "NCTRANSPOSE", "CR",
                                      "GLOBAL",      "CLEAR"};
  if (code >= 258 && code < 258 + int(sizeof named / sizeof *named))
    return named[code - 258];
  return std::string(1, char(code));
}

struct SLexed {
  std::string Stream;
  std::deque<SMatrixParserToken> Records;
  bool RecordsInOrder = false;
  std::vector<YYMATLAB_LTYPE> Locations;
};

SLexed lex(const std::string &src) {
  SLexed out;
  SMatrixParserContext ctx;
  ctx.FileName = std::make_shared<std::string>("t.m");
  std::string copy = src;
  ctx.Input = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
  yy_context = &ctx;
  yymatlab_reset_brackets();
  yymatlab_lloc = {1, 1, 1, 1};
  for (int tok; (tok = yymatlab_lex(ctx)) != 0;) {
    if (!out.Stream.empty())
      out.Stream += ' ';
    out.Stream += tokenName(tok);
    if (tok == IDENTIFIER || tok == CONSTANT || tok == ICONSTANT || tok == STRING_LITERAL) {
      out.Stream += "(" + *yymatlab_lval.Text + ")";
      delete yymatlab_lval.Text;
    }
    out.Locations.push_back(yymatlab_lloc);
  }
  // The end of the input stays the end.
  EXPECT_EQ(yymatlab_lex(ctx), 0);
  EXPECT_EQ(ctx.Text, src);
  yymatlab_lex_destroy();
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

TEST(MatlabLexer, TokenStreams) {
  const SCase cases[] = {
      // Blanks inside square brackets separate elements before an element start.
      {"[1 -2]", "[ CONSTANT(1) SPACE - CONSTANT(2) ]"},
      {"[1 - 2]", "[ CONSTANT(1) - CONSTANT(2) ]"},
      {"[1 -\t2]", "[ CONSTANT(1) - CONSTANT(2) ]"},
      {"[a' b']", "[ IDENTIFIER(a) TRANSPOSE SPACE IDENTIFIER(b) TRANSPOSE ]"},
      {"[1 (2)]", "[ CONSTANT(1) SPACE ( CONSTANT(2) ) ]"},
      {"[a (1)]", "[ IDENTIFIER(a) INDEXSTART CONSTANT(1) ) ]"},
      {"a (1)", "IDENTIFIER(a) INDEXSTART CONSTANT(1) )"},
      {"[a 'b']", "[ IDENTIFIER(a) SPACE STRING_LITERAL(b) ]"},
      {"[1 ~a]", "[ CONSTANT(1) SPACE ~ IDENTIFIER(a) ]"},
      {"x = [1 2\n3 4]",
       "IDENTIFIER(x) = [ CONSTANT(1) SPACE CONSTANT(2) CR CONSTANT(3) SPACE CONSTANT(4) ]"},
      {"[1 ...\n-2]", "[ CONSTANT(1) SPACE - CONSTANT(2) ]"},
      // After a blank a whole name is one element start; keywords stay keywords.
      {"[a endx]", "[ IDENTIFIER(a) SPACE IDENTIFIER(endx) ]"},
      {"[x format]", "[ IDENTIFIER(x) SPACE IDENTIFIER(format) ]"},
      {"if a end", "IF IDENTIFIER(a) END"},
      // Inside square brackets "end" is an element after a blank, too.
      {"v([1 end])", "IDENTIFIER(v) INDEXSTART [ CONSTANT(1) SPACE END ] )"},
      {"v([end-1 end])", "IDENTIFIER(v) INDEXSTART [ END - CONSTANT(1) SPACE END ] )"},
      // Parentheses and braces: blanks never separate.
      {"{1 2}", "{ CONSTANT(1) CONSTANT(2) }"},
      {"f(a -b)", "IDENTIFIER(f) INDEXSTART IDENTIFIER(a) - IDENTIFIER(b) )"},
      {"[f(a -b) 1]",
       "[ IDENTIFIER(f) INDEXSTART IDENTIFIER(a) - IDENTIFIER(b) ) SPACE CONSTANT(1) ]"},
      // A block header's condition ends at the blank before an element start.
      {"if x disp(1), end",
       "IF IDENTIFIER(x) SPACE IDENTIFIER(disp) INDEXSTART CONSTANT(1) ) , END"},
      {"if (x) y = 1; end", "IF ( IDENTIFIER(x) ) SPACE IDENTIFIER(y) = CONSTANT(1) ; END"},
      {"while x, y\n", "WHILE IDENTIFIER(x) , IDENTIFIER(y) CR"},
      // Numbers.
      {"x = 1.;", "IDENTIFIER(x) = CONSTANT(1.) ;"},
      {"1.5e3i", "ICONSTANT(1.5e3)"},
      {"1j", "CONSTANT(1) IDENTIFIER(j)"},
      {"2i+3e-2i+.5i", "ICONSTANT(2) + ICONSTANT(3e-2) + ICONSTANT(.5)"},
      {"1d3 2E+4 (.25)", "CONSTANT(1d3) CONSTANT(2E+4) ( CONSTANT(.25) )"},
      {"1.e3", "CONSTANT(1.) IDENTIFIER(e3)"},
      {"1.e3i", "ICONSTANT(1.e3)"},
      {"1.'", "CONSTANT(1) NCTRANSPOSE"},
      {"1.*2 1./2 1.\\2 1.^2",
       "CONSTANT(1) ARRAYMUL CONSTANT(2) CONSTANT(1) ARRAYDIV CONSTANT(2) CONSTANT(1) ARRAYRDIV "
       "CONSTANT(2) CONSTANT(1) ARRAYPOW CONSTANT(2)"},
      {"1.)", "CONSTANT(1.) )"},
      {"[0 .5 1]", "[ CONSTANT(0) SPACE CONSTANT(.5) SPACE CONSTANT(1) ]"},
      {"[a .* b]", "[ IDENTIFIER(a) ARRAYMUL IDENTIFIER(b) ]"},
      // Quotes: string or transpose.
      {"a'", "IDENTIFIER(a) TRANSPOSE"},
      {"a''", "IDENTIFIER(a) TRANSPOSE TRANSPOSE"},
      {"x.'", "IDENTIFIER(x) NCTRANSPOSE"},
      {"(a)'", "( IDENTIFIER(a) ) TRANSPOSE"},
      {"x = 'a'", "IDENTIFIER(x) = STRING_LITERAL(a)"},
      {"a 'b'", "IDENTIFIER(a) STRING_LITERAL(b)"},
      {"'it''s'", "STRING_LITERAL(it''s)"},
      {"''", "STRING_LITERAL()"},
      // Comments, markers and continuations.
      {"x % c\ny", "IDENTIFIER(x) CR IDENTIFIER(y)"},
      {"%ZQV?: y = 3", "IDENTIFIER(y) = CONSTANT(3)"},
      {"%RDL?: y", "IDENTIFIER(y)"},
      {"%{\nx = 1\n%}\ny", "CR IDENTIFIER(y)"},
      {"%{ZQV~:\nx\n%} y", "IDENTIFIER(y)"},
      {"  %{\nx", "CR IDENTIFIER(x)"},
      {"%{ x\ny", "CR IDENTIFIER(y)"},
      {"x = a ... comment\n+ b", "IDENTIFIER(x) = IDENTIFIER(a) + IDENTIFIER(b)"},
      {"x\r\ny", "IDENTIFIER(x) CR IDENTIFIER(y)"},
      // Operators.
      {"a&&b||c&d|e", "IDENTIFIER(a) SCAND IDENTIFIER(b) SCOR IDENTIFIER(c) & IDENTIFIER(d) | "
                      "IDENTIFIER(e)"},
      {"~a ~= b <= c >= d == e", "~ IDENTIFIER(a) NE_OP IDENTIFIER(b) LE_OP IDENTIFIER(c) GE_OP "
                                 "IDENTIFIER(d) EQ_OP IDENTIFIER(e)"},
      {"@f s.a{1}", "@ IDENTIFIER(f) IDENTIFIER(s) . IDENTIFIER(a) { CONSTANT(1) }"},
      {"parfor for global clear return break continue",
       "FOR FOR GLOBAL CLEAR RETURN BREAK CONTINUE"},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(lex(c.Source).Stream, c.Tokens) << "source: " << c.Source;
}

TEST(MatlabLexer, BracketHistoryGrowsBeyondAnyFixedDepth) {
  std::string src(1000, '(');
  src += "[1 -2]";
  const std::string stream = lex(src).Stream;
  EXPECT_NE(stream.find("[ CONSTANT(1) SPACE - CONSTANT(2) ]"), std::string::npos);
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

TEST(MatlabLexer, TokenRecords) {
  // A string with a doubled quote is one record over all seven characters.
  expectRecords("'it''s'", {{TokenType_String, 1, 1, 1, 8}});
  // The marker alone is a comment; the rest of the line is program text.
  expectRecords("%ZQV?: y = 3", {{TokenType_Comment, 1, 1, 1, 7},
                                 {TokenType_Identifier, 1, 8, 1, 9},
                                 {TokenType_Operator, 1, 10, 1, 11},
                                 {TokenType_Number, 1, 12, 1, 13}});
  // A continuation runs from its first "." to one past its line feed.
  expectRecords("a ...c\nb", {{TokenType_Identifier, 1, 1, 1, 2},
                              {TokenType_Operator, 1, 3, 1, 8},
                              {TokenType_Identifier, 2, 1, 2, 2}});
  // A line comment stops before the line feed, which is its own token.
  expectRecords("%c\nx", {{TokenType_Comment, 1, 1, 1, 3},
                          {TokenType_Separator, 1, 3, 1, 4},
                          {TokenType_Identifier, 2, 1, 2, 2}});
  // A block comment spans from "%{" to one past the "}".
  expectRecords("%{\na\n%}", {{TokenType_Comment, 1, 1, 3, 3}});
  // The separator of an element start sits where the element begins: the
  // element's record takes its place, one record per start.
  expectRecords("[1 -2]", {{TokenType_Operator, 1, 1, 1, 2},
                           {TokenType_Number, 1, 2, 1, 3},
                           {TokenType_Operator, 1, 4, 1, 5},
                           {TokenType_Number, 1, 5, 1, 6},
                           {TokenType_Operator, 1, 6, 1, 7}});
  // "1." at a line end keeps the next line's tokens on the next line.
  expectRecords("1.\nx", {{TokenType_Number, 1, 1, 1, 3},
                          {TokenType_Separator, 1, 3, 1, 4},
                          {TokenType_Identifier, 2, 1, 2, 2}});
}

TEST(MatlabLexer, LocationsOfValueTokens) {
  const SLexed l = lex("x = 'ab''c' + 12");
  ASSERT_EQ(l.Locations.size(), 5u);
  EXPECT_EQ(l.Locations[2].first_column, 5);
  EXPECT_EQ(l.Locations[2].last_column, 12);
  EXPECT_EQ(l.Locations[4].first_column, 15);
  EXPECT_EQ(l.Locations[4].last_column, 17);
}

} // namespace
