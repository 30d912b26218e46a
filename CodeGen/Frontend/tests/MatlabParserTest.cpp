// Trees the MATLAB grammar builds: precedence, literals, lists, targets.
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {

// Direct children of a node, its format left out.
class CChildren : public CNodeVisitor {
public:
  // Borrowed pointers, valid as long as the tree that was visited.
  std::vector<CNode *> Nodes;
  // Does not descend into the child, which keeps the list to one level. The member name must not
  // be null, since a string is built from it.
  void visit(CNode *node, const char *member) override {
    if (std::string(member) != "Format")
      Nodes.push_back(node);
  }
};

// Writes a tree as text for comparison, calling itself for each child. Names, strings and real
// constants stand alone; other expressions become "head(child,child)". Statements add " [print]"
// when their result is displayed.
std::string show(CNode *n) {
  CChildren c;
  n->accept(&c);
  std::string head;
  // A real literal is a matrix around a constant and prints as the bare number, so 1.5e3 reads
  // 1500. Matrices with other data, such as 3i, fall through to getInfo() and show their wrapper.
  if (auto m = dynamic_cast<CMatrix *>(n)) {
    if (auto d = dynamic_cast<CConstantDouble *>(m->Data.get())) {
      std::ostringstream os;
      os << d->Value;
      return os.str();
    }
  }
  if (auto op = dynamic_cast<COperator *>(n))
    head = op->Name;
  else if (auto id = dynamic_cast<CExpressionIdentifier *>(n))
    return id->Name;
  else if (auto s = dynamic_cast<CExpressionString *>(n))
    return "'" + s->Text + "'";
  else if (auto v = dynamic_cast<CExpressionVector *>(n))
    head = v->EType == CExpressionVector::Type_Row    ? "Row"
           : v->EType == CExpressionVector::Type_Cell ? "Cell"
                                                      : "Matrix";
  else if (auto a = dynamic_cast<CArrayFuncExpression *>(n))
    head = a->IsCell ? "Brace" : "Index";
  else if (auto as = dynamic_cast<CAssignStatement *>(n))
    return show(as->Exp->Left.get()) + " = " + show(as->Exp->Right.get()) +
           (as->Print ? " [print]" : "");
  else if (auto es = dynamic_cast<CExpressionStatement *>(n))
    return show(es->Exp.get()) + (es->Print ? " [print]" : "");
  else
    head = n->getInfo();
  std::string out = head + "(";
  for (size_t i = 0; i < c.Nodes.size(); ++i)
    out += (i ? "," : "") + show(c.Nodes[i]);
  return out + ")";
}

// Parses the source into a fresh default function and returns it. A failed parse is recorded as a
// test failure but does not stop the caller, which still gets the function.
std::shared_ptr<CFunction> parse(const std::string &src) {
  auto container = make_node<CFunctionContainer>();
  auto file = std::make_shared<std::string>("t.m");
  auto f = make_node<CFunction>(CPos(file, SLineCol(), SLineCol()));
  f->Language = Language_Matlab;
  container->insertFunc(f);
  // The context holds a raw pointer to the container and the stream reads from the copy, so both
  // have to outlive the parse.
  SMatrixParserContext ctx;
  ctx.FileName = file;
  ctx.Container = container.get();
  std::string copy = src;
  ctx.Input = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
  yy_context = &ctx;
  // The bracket state is not part of the context; without the reset, brackets left open by an
  // earlier parse would affect how blanks are read in this one.
  yymatlab_reset_brackets();
  EXPECT_EQ(yymatlab_parse(ctx), 0) << src;
  yymatlab_lex_destroy();
  std::fclose(ctx.Input);
  // The global points to a local that ends with this function.
  yy_context = nullptr;
  return f;
}

// Joins the statements with "; "; a source without statements gives an empty string.
std::string parseShow(const std::string &src) {
  auto f = parse(src);
  std::string out;
  for (auto &s : f->Body->Statements)
    out += (out.empty() ? "" : "; ") + show(s.get());
  return out;
}

TEST(MatlabParser, PrecedenceAndAssociativity) {
  // Powers group from the left, so 2^3^2 is (2^3)^2 = 64 and not 512, and they bind tighter than a
  // sign before them: -2^2 is -4. "a:s:b" nests as a range whose left side is the range a:s. The
  // left division "\\" swaps its operands and becomes an ordinary division.
  const std::pair<const char *, const char *> cases[] = {
      {"x = 2^3^2;", "x = MatrixPow(MatrixPow(2,3),2)"},
      {"x = -2^2;", "x = Comp(neg)(MatrixPow(2,2))"},
      {"x = 2^-1*3;", "x = MatrixMul(MatrixPow(2,Comp(neg)(1)),3)"},
      // Each operand is used by its first element; the result is a 1 x 1 matrix.
      {"x = a && b || c;",
       "x = Matrix(logical_or_sc(Scalarize<check>(Matrix(logical_and_sc(Scalarize<check>(a),"
       "Scalarize<check>(b)))),Scalarize<check>(c)))"},
      {"x = a || b && c;",
       "x = Matrix(logical_or_sc(Scalarize<check>(a),Scalarize<check>(Matrix(logical_and_sc("
       "Scalarize<check>(b),Scalarize<check>(c))))))"},
      {"x = a & b | c;", "x = Comp(logical_or_strict)(Comp(logical_and_strict)(a,b),c)"},
      {"x = a | b & c;", "x = Comp(logical_or_strict)(a,Comp(logical_and_strict)(b,c))"},
      {"x = a & b == c;", "x = Comp(logical_and_strict)(a,Comp(equal)(b,c))"},
      {"x = a == b:c;", "x = Comp(equal)(a,RangeExpression(b,c))"},
      {"x = a:b+1;", "x = RangeExpression(a,Comp(add)(b,1))"},
      {"x = a:s:b;", "x = RangeExpression(RangeExpression(a,s),b)"},
      {"x = -a*b;", "x = MatrixMul(Comp(neg)(a),b)"},
      {"x = -a^b;", "x = Comp(neg)(MatrixPow(a,b))"},
      {"x = ~a == b;", "x = Comp(equal)(Comp(logical_not)(a),b)"},
      {"x = -a';", "x = Comp(neg)(Transpose(Comp(conj)(a)))"},
      {"x = a - -b;", "x = Comp(sub)(a,Comp(neg)(b))"},
      {"x = a + b - c;", "x = Comp(sub)(Comp(add)(a,b),c)"},
      {"x = a .* b ./ c;", "x = Comp(divround)(Comp(mul)(a,b),c)"},
      {"x = a .^ b ^ c;", "x = MatrixPow(Comp(pow)(a,b),c)"},
      {"x = a / b \\ c;", "x = MatrixDiv(c,MatrixDiv(a,b))"},
      {"x = a < b > c <= d >= e ~= f;",
       "x = "
       "Comp(not_equal)(Comp(greater_equal)(Comp(less_equal)(Comp(greater)(Comp(less)(a,b),c),d)"
       ",e),f)"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

// The operators carry the operator library's rules, not just a name: later
// passes find them by their scalar operator.
TEST(MatlabParser, OperatorsCarryTheirScalarOperator) {
  auto f = parse("x = -a; y = ~a; z = 1 && b; w = a || 2;");
  // Borrowed from the tree that f holds. The unchecked cast below relies on each of the four
  // statements being an assignment.
  std::vector<CExpression *> rights;
  for (auto &s : f->Body->Statements)
    rights.push_back(dynamic_cast<CAssignStatement *>(s.get())->Exp->Right.get());
  // Stops the test before the fixed indices below could run past the end.
  ASSERT_EQ(rights.size(), 4u);
  EXPECT_EQ(MatrixOperators::isop_comp_unary(rights[0]), ScalarOperators::Negate);
  EXPECT_EQ(MatrixOperators::isop_comp_unary(rights[1]), ScalarOperators::LogicalNot);
  // Literal operands are matrices, so they take the short-circuit form too.
  auto scalarOf = [](CExpression *e) { return dynamic_cast<CMatrix *>(e)->Data.get(); };
  // The short-circuit operator sits in the data of a 1 x 1 matrix, so it has to be unwrapped
  // before the check.
  EXPECT_EQ(MatrixOperators::isop_binary_shortcircuit(scalarOf(rights[2])),
            ScalarOperators::LogicalAndSC);
  EXPECT_EQ(MatrixOperators::isop_binary_shortcircuit(scalarOf(rights[3])),
            ScalarOperators::LogicalOrSC);
}

TEST(MatlabParser, OperandsAndPostfix) {
  // Brackets and a unary plus leave the same identity operator in the tree. "x'" conjugates before
  // it transposes, while "x.'" just transposes. An index stays with its own field, so s(2).f(3)
  // holds two separate index nodes. Names are not resolved yet, which is why a call and an array
  // access both read Index.
  const std::pair<const char *, const char *> cases[] = {
      {"x = a .\\ b;", "x = Comp(divround)(b,a)"},
      {"x = a ./ b;", "x = Comp(divround)(a,b)"},
      {"x = (a);", "x = Comp(identical)(a)"},
      {"x = +a;", "x = Comp(identical)(a)"},
      {"y = x';", "y = Transpose(Comp(conj)(x))"},
      {"y = x.';", "y = Transpose(x)"},
      {"y = x'';", "y = Transpose(Comp(conj)(Transpose(Comp(conj)(x))))"},
      {"x = a.b.c;", "x = StructAccess(a,StructAccess(b,c))"},
      {"x = s(2).f(3);", "x = StructAccess(Index(s,2),Index(f,3))"},
      {"x = a(:);", "x = Index(a,RangeExpressionInfinite())"},
      {"x = a();", "x = Index(a)"},
      {"x = a(end-1, :);",
       "x = Index(a,Comp(sub)(ArrayAccessEndKeyword(),1),RangeExpressionInfinite())"},
      {"x = 1:end;", "x = RangeExpression(1,ArrayAccessEndKeyword())"},
      {"x = c{2};", "x = Brace(c,2)"},
      {"x = @sin;", "x = FunctionHandle<sin>()"},
      {"x = 'it''s';", "x = 'it''s'"},
      {"x = 1.5e3 + 1.5d3;", "x = Comp(add)(1500,1500)"},
      {"x = 3i;", "x = Matrix(ComplexConstant<0+3i>(ConstantDouble<0>(),ConstantDouble<3>()))"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

TEST(MatlabParser, MatrixAndCellLiterals) {
  // Blanks decide the element count: [1 -2] has two elements and [1 - 2] has one. Likewise [a (1)]
  // indexes a, while the comma in [a, (1)] makes two elements. Empty rows vanish: [;1;;2;] has two
  // rows, and [;] equals [].
  const std::pair<const char *, const char *> cases[] = {
      {"x = [1 2; 3 4];", "x = Matrix(Row(1,2),Row(3,4))"},
      {"x = [1, 2\n3, 4];", "x = Matrix(Row(1,2),Row(3,4))"},
      {"x = [;1;;2;];", "x = Matrix(Row(1),Row(2))"},
      {"x = [];", "x = Matrix()"},
      {"x = [;];", "x = Matrix()"},
      {"x = {};", "x = Cell()"},
      {"x = [x];", "x = Matrix(Row(x))"},
      {"x = {1, 'a'};", "x = Cell(Row(1,'a'))"},
      {"x = {[1 2]};", "x = Cell(Row(Matrix(Row(1,2))))"},
      {"x = [a (1)];", "x = Matrix(Row(Index(a,1)))"},
      {"x = [a, (1)];", "x = Matrix(Row(a,Comp(identical)(1)))"},
      {"x = [1 -2];", "x = Matrix(Row(1,Comp(neg)(2)))"},
      {"x = [0 .5];", "x = Matrix(Row(0,0.5))"},
      {"x = [1 - 2];", "x = Matrix(Row(Comp(sub)(1,2)))"},
      {"x = [a' b'];", "x = Matrix(Row(Transpose(Comp(conj)(a)),Transpose(Comp(conj)(b))))"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

TEST(MatlabParser, TargetsAndStatements) {
  // A bracket list turns into a list of targets when "=" follows; the same text alone is a matrix
  // that is displayed. "~" as a target becomes an empty one. Sources with just comments or line
  // ends yield no statement at all.
  const std::pair<const char *, const char *> cases[] = {
      {"[a, b] = size(x);", "MultiResult(a,b) = Index(size,x)"},
      {"[a b] = f(x);", "MultiResult(a,b) = Index(f,x)"},
      {"[a, b]", "Matrix(Row(a,b)) [print]"},
      {"[a, ~] = f(1);", "MultiResult(a,EmptyLValue()) = Index(f,1)"},
      {"~ = f(1);", "EmptyLValue() = Index(f,1)"},
      {"c{2} = 1;", "Brace(c,2) = 1"},
      {"s.f = 1;", "StructAccess(s,f) = 1"},
      {"s(1).f{2} = 1;", "StructAccess(Index(s,1),Brace(f,2)) = 1"},
      // "," displays like a line end; only ";" is silent.
      {"a = 1, b = 2; c = 3", "a = 1 [print]; b = 2; c = 3 [print]"},
      {"x = 1", "x = 1 [print]"},
      {"\n\n% only comments\n", ""},
      {"", ""},
      {"f(1)\n", "Index(f,1) [print]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

// Every expression below a statement, its formats' size expressions
// included, names that statement: the grammar links the sides of an
// assignment itself for the classes it makes most.
class CStatementLinks : public CNodeVisitor {
public:
  // Has to be set before the walk: an expression without a statement locks to null and would match
  // a null value here.
  CStatement *Expected = nullptr;
  // Lets a test notice a walk that reached nothing, which would leave Unlinked empty as well.
  size_t Linked = 0;
  std::string Unlinked;
  void visit(CNode *node, const char *) override {
    if (auto *e = dynamic_cast<CExpression *>(node)) {
      // The link is a weak pointer; an expired or unset one locks to null and is listed as
      // unlinked.
      if (e->Statement.lock().get() == Expected)
        ++Linked;
      else
        Unlinked += e->getInfo() + " ";
    }
    node->accept(this);
  }
};

TEST(MatlabParser, AssignmentSidesNameTheirStatement) {
  // Addition groups from the left, so this sum nests 3000 operators deep. With a single " + a" the
  // count would be 6: the assignment, one operator, the literal's matrix and constant, a, and x.
  // With 3000 of them it is 6004.
  std::string sum = "x = 1";
  for (int i = 0; i < 3000; ++i)
    sum += " + a";
  const char *cases[] = {
      "x = (a + 2.5e3) * b - a ./ 4;",
      "y = [1 -2 a; b, 2 3];",
      "x = a == b && ~(x <= 3) || y > 4;",
      "y = -x' + b.';",
      "s.f(2).g = {a, 'text', @sin};",
      "[p, ~] = f(a(end, :), 1:2:n, c{1});",
      "z = 3i + x(end - 1);",
  };
  for (const std::string src : cases) {
    auto f = parse(src);
    // Exactly one statement is needed, because the links are compared with the first.
    ASSERT_EQ(f->Body->Statements.size(), 1u) << src;
    CStatementLinks links;
    links.Expected = f->Body->Statements.front().get();
    links.Expected->accept(&links);
    EXPECT_GT(links.Linked, 2u) << src;
    EXPECT_EQ(links.Unlinked, "") << src;
  }
  auto f = parse(sum + ";");
  CStatementLinks links;
  links.Expected = f->Body->Statements.front().get();
  links.Expected->accept(&links);
  EXPECT_EQ(links.Unlinked, "");
  // The assignment, the sum's 3000 operators and their 3001 operands (the
  // literal's matrix and constant both), x.
  EXPECT_EQ(links.Linked, 1u + 3000u + 3002u + 1u);
}

// The statements of each branch of the first statement, an if or a switch:
// "{...}" per branch, the otherwise block last.
std::string branches(const std::string &src) {
  // The function is kept in a local because the statement pointer taken below borrows from it.
  auto f = parse(src);
  // Tells a source without statements from a first statement of another kind, which gives an empty
  // string.
  if (f->Body->Statements.empty())
    return "none";
  // An empty branch still shows as "{}", so a lost branch and an empty one differ in the result.
  auto body = [](const std::shared_ptr<CBlock> &b) {
    std::string out;
    for (auto &s : b->Statements)
      out += (out.empty() ? "" : "; ") + show(s.get());
    return "{" + out + "}";
  };
  std::string out;
  CStatement *first = f->Body->Statements.front().get();
  if (auto i = dynamic_cast<CIfStatement *>(first)) {
    // An else block is the last entry of this list, so no separate case is needed for it.
    for (auto &cb : i->CondBodies)
      out += body(cb.Body.ptr());
  } else if (auto sw = dynamic_cast<CSwitchStatement *>(first)) {
    for (auto &b : sw->CaseStmts)
      out += body(b.ptr());
    // Null when the switch has no otherwise block; nothing is added then.
    if (sw->Otherwise)
      out += "otherwise" + body(sw->Otherwise);
  }
  return out;
}

// "else" and "otherwise" may be followed by a comma or a semicolon before
// their first statement, on the same line or not.
TEST(MatlabParser, SeparatorAfterElseAndOtherwise) {
  // The separator neither adds a statement nor changes what is displayed. In "x = 1, else, x = 2,
  // end" the commas after the assignments cause the two [print] marks; the one after else leaves
  // no trace.
  const std::pair<const char *, const char *> cases[] = {
      {"if c, x = 1; else, x = 2; end", "{x = 1}{x = 2}"},
      {"if c, x = 1; else; x = 2; end", "{x = 1}{x = 2}"},
      {"if c, x = 1; else x = 2; end", "{x = 1}{x = 2}"},
      {"if c\n x = 1;\nelse,\n x = 2;\nend\n", "{x = 1}{x = 2}"},
      {"if c\n x = 1;\nelse;\nend\n", "{x = 1}{}"},
      {"if c, x = 1, else, x = 2, end", "{x = 1 [print]}{x = 2 [print]}"},
      {"if c, x = 1; elseif d, x = 3; else, x = 2; end", "{x = 1}{x = 3}{x = 2}"},
      {"switch c, case 1, x = 1; otherwise, x = 2; end", "{x = 1}otherwise{x = 2}"},
      {"switch c\ncase 1\n x = 1;\notherwise;\n x = 2;\nend\n", "{x = 1}otherwise{x = 2}"},
      {"switch c\ncase 1\n x = 1;\notherwise x = 2;\nend\n", "{x = 1}otherwise{x = 2}"},
  };
  for (auto &c : cases)
    EXPECT_EQ(branches(c.first), c.second) << c.first;
}

TEST(MatlabParser, Positions) {
  // Lines and columns count from 1 and an end is one past the last character. In "x = 12;" the
  // digits stand in columns 5 and 6, so the literal runs from 5 to 7, and the ";" in column 7
  // makes the statement end at 8.
  auto f = parse("x = 12;\ny = (a);");
  auto it = f->Body->Statements.begin();
  auto s1 = std::dynamic_pointer_cast<CAssignStatement>(it->ptr());
  // Advances the iterator, so the first statement has to be read before this line.
  auto s2 = std::dynamic_pointer_cast<CAssignStatement>((++it)->ptr());
  ASSERT_TRUE(s1 && s2);
  auto m = std::dynamic_pointer_cast<CMatrix>(s1->Exp->Right.ptr());
  ASSERT_TRUE(m);
  // The matrix spans "12", its constant sits on the "2".
  EXPECT_EQ(m->Pos.Begin, SLineCol(1, 5));
  EXPECT_EQ(m->Pos.End, SLineCol(1, 7));
  // The constant is the exception to the end rule: it begins and ends at the same column.
  EXPECT_EQ(m->Data->Pos.Begin, SLineCol(1, 6));
  EXPECT_EQ(m->Data->Pos.End, SLineCol(1, 6));
  // The statement includes its terminator, the assignment does not.
  EXPECT_EQ(s1->Pos.End, SLineCol(1, 8));
  EXPECT_EQ(s1->Exp->Pos.End, SLineCol(1, 7));
  // The identity operator of "(a)" spans the brackets.
  EXPECT_EQ(s2->Exp->Right->Pos.Begin, SLineCol(2, 5));
  EXPECT_EQ(s2->Exp->Right->Pos.End, SLineCol(2, 8));
  // The default function and its body span the whole statement list.
  EXPECT_EQ(f->Pos.Begin, SLineCol(1, 1));
  // The second line has eight characters with its ";", so the body ends at column 9.
  EXPECT_EQ(f->Body->Pos.End, SLineCol(2, 9));
}

TEST(MatlabParser, LongLiteralsConvert) {
  // The casts are not checked, so the text has to be one assignment of a real literal. The value
  // is copied out before the tree is released.
  auto value = [](const std::string &src) {
    auto f = parse(src);
    auto s = std::dynamic_pointer_cast<CAssignStatement>(f->Body->Statements.front().ptr());
    auto m = std::dynamic_pointer_cast<CMatrix>(s->Exp->Right.ptr());
    return std::dynamic_pointer_cast<CConstantDouble>(m->Data.ptr())->Value;
  };
  EXPECT_DOUBLE_EQ(value("x = 1" + std::string(299, '0') + ";"), 1e299);
  // The digit 5 stands in decimal place 401, so the value is 5e-401 times 1e400, which is 0.5. The
  // fraction alone would underflow to zero, so digits and exponent have to be converted together.
  EXPECT_DOUBLE_EQ(value("x = 0." + std::string(400, '0') + "5e400;"), 0.5);
  // Too large a literal becomes infinity and too small a one becomes zero; neither fails the
  // parse.
  EXPECT_EQ(value("x = 1e999;"), HUGE_VAL);
  EXPECT_EQ(value("x = 1e-999;"), 0.0);
  // Runs of digits on either side of the length that converts by summing
  // digits: each value is the double nearest to the text.
  const std::pair<const char *, double> cases[] = {
      {"0", 0.0},
      {"007", 7.0},
      {"999999999999999", 999999999999999.0},
      {"9007199254740993", 9007199254740992.0},
      {"1234567890123456789", 1234567890123456789.0},
      {"18446744073709551617", 18446744073709551616.0},
      {"12.5", 12.5},
      {"1d3", 1000.0},
  };
  // Compared exactly, with no tolerance. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and goes to the even one, 9007199254740992. 18446744073709551617 is 2^64 + 1, too
  // large for 64 bits, and rounds to 2^64.
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(value(std::string("x = ") + text + ";"), expected) << text;
}

TEST(MatlabParser, DeepNesting) {
  // The tree is not compared; the helper checks that the parse succeeds, and the count shows that
  // 300 levels still form one statement.
  std::string src = "x = " + std::string(300, '(') + "1" + std::string(300, ')') + ";";
  EXPECT_EQ(parse(src)->Body->Statements.size(), 1u);
  src = "x = " + std::string(300, '[') + "1" + std::string(300, ']') + ";";
  EXPECT_EQ(parse(src)->Body->Statements.size(), 1u);
}

// The run ends inside the error; what the report holds is shown at exit.
std::shared_ptr<CReport> ReportAtExit;
// These are globals because an exit handler takes no arguments. They are filled before the parse
// starts.
std::string ReportedName;
// The folder the error's report is written into, removed at exit.
std::string ReportDir;

void showReportAtExit() {
  // With an error code the removal does not throw, which would end the process inside an exit
  // handler.
  std::error_code ec;
  std::filesystem::remove_all(ReportDir, ec);
  auto f = ReportAtExit->GetInFile(ReportedName);
  // Without the file nothing is printed, and the expected text is then missing from the output.
  if (!f)
    return;
  size_t lines = 0;
  f->Content.forEach([&](size_t, int, std::string_view) { ++lines; });
  // Goes to stderr, where the death test looks for its pattern. Reading the last token needs at
  // least one recorded token.
  std::fprintf(stderr, "report: lines=%zu tokens=%zu last=%d:%d\n", lines, f->Tokens.size(),
               int(f->Tokens.back().begin.Line), f->Tokens.back().begin.Col);
}

TEST(MatlabParserDeathTest, SyntaxErrorHandsTextAndTokensToTheReport) {
  // This style starts the test binary anew for the child instead of carrying on in a plain fork.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto run = [] {
    SOptions options;
    options.In = "t.m";
    // The report of the error goes to a folder of its own, not the working one.
    std::string dir = (std::filesystem::temp_directory_path() / "zqv-parser-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the folder is known only
    // after this call.
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    ReportDir = dir;
    options.OutDir = dir;
    CCompileContext ctx(options, ZQV_STAGE_DIR);
    ctx.Init();
    QTVError::Error.setReport(ctx.getReport());
    ReportAtExit = ctx.getReport();
    auto container = make_node<CFunctionContainer>();
    auto f = make_node<CFunction>(CPos::create("t.m"));
    container->insertFunc(f);
    SMatrixParserContext pc;
    pc.Context = &ctx;
    pc.Container = container.get();
    pc.File = CQTVPath(EQTVDirectory::in, "t.m");
    // The handler looks the file up by this text, so it has to be the same name that the context
    // gets below.
    ReportedName = pc.File.format();
    pc.FileName = std::make_shared<std::string>(ReportedName);
    std::string src = "x = 1;\ny = (2 + ;\nz = 3;\n";
    pc.Input = fmemopen(&src[0], src.size(), "rb");
    yy_context = &pc;
    // Registered before the parse, because the process exits inside it. The globals were
    // constructed earlier, so the handler runs before they are destroyed.
    std::atexit(showReportAtExit);
    yymatlab_parse(pc);
  };
  // The text read (one chunk here); the tokens up to the offending ";" at 2:10.
  EXPECT_EXIT(run(), testing::ExitedWithCode(68), "report: lines=4 tokens=11 last=2:10");
}

} // namespace
