// Trees the Scilab grammar builds: precedence, literals, lists, targets,
// statements and function definitions.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {

// Direct children of a node, its format left out.
class CChildren : public CNodeVisitor {
public:
  // Borrowed pointers: the tree still owns the nodes, so it must outlive this list.
  std::vector<CNode *> Nodes;
  // Does not descend into the node it is handed, so the list stops at one level; show() does the
  // recursion itself.
  void visit(CNode *node, const char *member) override {
    if (std::string(member) != "Format")
      Nodes.push_back(node);
  }
};

// Renders a tree as nested text, head(child,child), so that a test can compare a whole tree as one
// string. Kinds that need a shorter or more exact form return early or set their own head; the
// rest fall back to getInfo().
std::string show(CNode *n) {
  CChildren c;
  n->accept(&c);
  std::string head;
  // A numeric literal is a matrix wrapped around a double. Printing just the value keeps
  // expectations short and drops the spelling: 1d2 and 1D2 both come out as 100. A matrix holding
  // other data falls through to the cases below.
  if (auto m = dynamic_cast<CMatrix *>(n)) {
    if (auto d = dynamic_cast<CConstantDouble *>(m->Data.get())) {
      std::ostringstream os;
      os << d->Value;
      return os.str();
    }
  }
  // The Kronecker product is recognised by the class of its operation, not by the operator's Name,
  // which serves for all other operators.
  if (auto op = dynamic_cast<COperator *>(n))
    head = dynamic_cast<MatrixOperators::COp_Kronecker *>(op->Op.get()) ? "Kronecker" : op->Name;
  else if (auto id = dynamic_cast<CExpressionIdentifier *>(n))
    return id->Name;
  else if (auto s = dynamic_cast<CExpressionString *>(n))
    return "'" + s->Text + "'";
  else if (auto v = dynamic_cast<CExpressionVector *>(n))
    head = v->EType == CExpressionVector::Type_Row ? "Row" : "Matrix";
  else if (dynamic_cast<CArrayFuncExpression *>(n))
    head = "Index";
  else if (auto as = dynamic_cast<CAssignStatement *>(n))
    return show(as->Exp->Left.get()) + " = " + show(as->Exp->Right.get()) +
           (as->Print ? " [print]" : "");
  else if (auto es = dynamic_cast<CExpressionStatement *>(n))
    return show(es->Exp.get()) + (es->Print ? " [print]" : "");
  else
    head = n->getInfo();
  // A node without children still gets its parentheses, hence "ReturnStatement()" and "Matrix()"
  // in the expectations.
  std::string out = head + "(";
  for (size_t i = 0; i < c.Nodes.size(); ++i)
    out += (i ? "," : "") + show(c.Nodes[i]);
  return out + ")";
}

// Parses a source text into a fresh Scilab function and returns that function, whose Body holds
// the top-level statements. Callers that take raw pointers into the tree must keep the result in a
// variable for as long as they use them.
std::shared_ptr<CFunction> parse(const std::string &src) {
  auto container = make_node<CFunctionContainer>();
  auto file = std::make_shared<std::string>("t.sce");
  auto f = make_node<CFunction>(CPos(file, SLineCol(), SLineCol()));
  f->Language = Language_Scilab;
  container->insertFunc(f);
  SMatrixParserContext ctx;
  ctx.FileName = file;
  ctx.Container = container.get();
  // fmemopen takes a non-const buffer and reads from it in place, so this copy has to live until
  // the stream is closed.
  std::string copy = src;
  ctx.Input = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "rb");
  // The global points at a local object, so it has to be cleared again before this function
  // returns.
  yy_context = &ctx;
  // Bracket state is kept outside ctx. Without the reset, a source that ended inside a bracket
  // could change how blanks are read in the next one.
  yyscilab_reset_brackets();
  // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
  // value, and the clean-up below has to run after a failed parse too.
  EXPECT_EQ(yyscilab_parse(ctx), 0) << src;
  // Drops the scanner's global buffers, so that the next parse does not go on reading from this
  // stream.
  yyscilab_lex_destroy();
  std::fclose(ctx.Input);
  yy_context = nullptr;
  return f;
}

// Joins the top-level statements with "; ". A source without statements gives an empty string,
// which is what the comment-only and empty cases expect.
std::string parseShow(const std::string &src) {
  auto f = parse(src);
  std::string out;
  for (auto &s : f->Body->Statements)
    out += (out.empty() ? "" : "; ") + show(s.get());
  return out;
}

TEST(ScilabParser, PrecedenceAndAssociativity) {
  // The nesting shows which operator binds first. 2^3^2 must group as (2^3)^2, which is 64, and
  // not as 2^(3^2), which is 512. Unary minus is weaker than "^" but stronger than "*": -2^2
  // negates the power, while -a*b multiplies the negated a.
  const std::pair<const char *, const char *> cases[] = {
      // "^" binds to the left in Scilab.
      {"x = 2^3^2;", "x = MatrixPow(MatrixPow(2,3),2)"},
      {"x = 2**3;", "x = MatrixPow(2,3)"},
      {"x = -2^2;", "x = Comp(neg)(MatrixPow(2,2))"},
      {"x = -a*b;", "x = MatrixMul(Comp(neg)(a),b)"},
      {"x = ~a == b;", "x = Comp(equal)(Comp(logical_not)(a),b)"},
      {"x = a:b+1;", "x = RangeExpression(a,Comp(add)(b,1))"},
      {"x = a == b:c;", "x = Comp(equal)(a,RangeExpression(b,c))"},
      {"x = a | b & c;", "x = Comp(logical_or_strict)(a,Comp(logical_and_strict)(b,c))"},
      {"x = a:s:b;", "x = RangeExpression(RangeExpression(a,s),b)"},
      {"x = -a';", "x = Comp(neg)(Transpose(Comp(conj)(a)))"},
      {"x = a <> b;", "x = Comp(not_equal)(a,b)"},
      // Both element-wise divisions truncate; ".\" swaps its operands.
      {"x = a ./ b;", "x = Comp(divtrunc)(a,b)"},
      {"x = a .\\ b;", "x = Comp(divtrunc)(b,a)"},
      {"x = a .* b .^ c;", "x = Comp(mul)(a,Comp(pow)(b,c))"},
      {"x = a .*. b;", "x = Kronecker(a,b)"},
      {"x = a .*. -b;", "x = Kronecker(a,Comp(neg)(b))"},
      {"x = (a + b) .*. c;", "x = Kronecker(Comp(identical)(Comp(add)(a,b)),c)"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

TEST(ScilabParser, OperandsAndLiterals) {
  // Parentheses and unary plus both leave an "identical" node in the tree, so (a) differs from a.
  // Field access nests to the right, s.a.b being s with (a.b), unlike the left-nested binary
  // operators. The blank in [a (1)] makes two elements where [a(1)] is one index.
  const std::pair<const char *, const char *> cases[] = {
      {"x = (a);", "x = Comp(identical)(a)"},
      {"x = +a;", "x = Comp(identical)(a)"},
      {"y = x';", "y = Transpose(Comp(conj)(x))"},
      {"y = x.';", "y = Transpose(x)"},
      {"y = s.a.b;", "y = StructAccess(s,StructAccess(a,b))"},
      {"x = a($);", "x = Index(a,ArrayAccessEndKeyword())"},
      {"x = a(:, $-1);",
       "x = Index(a,RangeExpressionInfinite(),Comp(sub)(ArrayAccessEndKeyword(),1))"},
      {"x = f();", "x = Index(f)"},
      {"x = %pi;", "x = pi"},
      {"x = 1d2 + 1D2;", "x = Comp(add)(100,100)"},
      {"x = \"ab\";", "x = 'ab'"},
      // Rows of elements, the rows in a matrix; the post-parser conversion
      // joins them.
      {"x = [a b; c d];", "x = Matrix(Row(a,b),Row(c,d))"},
      {"x = [a, b\nc, d];", "x = Matrix(Row(a,b),Row(c,d))"},
      {"x = [;a;;b;];", "x = Matrix(Row(a),Row(b))"},
      {"x = [5];", "x = Matrix(Row(5))"},
      {"x = [];", "x = Matrix()"},
      {"x = [;];", "x = Matrix()"},
      {"x = [a (1)];", "x = Matrix(Row(a,Comp(identical)(1)))"},
      {"x = [a(1)];", "x = Matrix(Row(Index(a,1)))"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

TEST(ScilabParser, TargetsAndStatements) {
  // A bracketed list is a set of targets when "=" follows and a plain matrix otherwise. In "global
  // a, b" the comma ends the declaration, so b becomes a statement of its own and is displayed.
  const std::pair<const char *, const char *> cases[] = {
      {"[a, b] = f(x);", "MultiResult(a,b) = Index(f,x)"},
      {"[a b] = f(x);", "MultiResult(a,b) = Index(f,x)"},
      {"[a, b]", "Matrix(Row(a,b)) [print]"},
      // "," displays like a line end or the end of the file; only ";" is
      // silent.
      {"a = 1, b = 2; c = 3", "a = 1 [print]; b = 2; c = 3 [print]"},
      {"x = 1\n", "x = 1 [print]"},
      {"\n\n// only comments\n", ""},
      {"", ""},
      {"global a b c", "GlobalStatement(a,b,c)"},
      {"global a, b", "GlobalStatement(a); b [print]"},
      {"return", "ReturnStatement()"},
  };
  for (auto &c : cases)
    EXPECT_EQ(parseShow(c.first), c.second) << c.first;
}

// The branches of the first statement, an if: "{...}" per branch.
std::string branches(const std::string &src) {
  // Holding f here keeps the tree alive while the raw pointer i is in use.
  auto f = parse(src);
  // front() on an empty list is undefined, so this case has to be answered first.
  if (f->Body->Statements.empty())
    return "none";
  auto i = dynamic_cast<CIfStatement *>(f->Body->Statements.front().get());
  if (!i)
    return "not an if";
  std::string out;
  // An else part is one more entry in CondBodies, so if/elseif/else gives three groups. Conditions
  // are not rendered, so a wrong condition would go unnoticed here.
  for (auto &cb : i->CondBodies) {
    std::string b;
    for (auto &s : cb.Body->Statements)
      b += (b.empty() ? "" : "; ") + show(s.get());
    out += "{" + b + "}";
  }
  return out;
}

TEST(ScilabParser, IfForms) {
  const std::pair<const char *, const char *> cases[] = {
      {"if a then b = 1, end", "{b = 1 [print]}"},
      {"if a, b = 1, end", "{b = 1 [print]}"},
      {"if a\nb = 1, end", "{b = 1 [print]}"},
      {"if a then x = 1, elseif b then x = 2, else x = 3, end",
       "{x = 1 [print]}{x = 2 [print]}{x = 3 [print]}"},
      {"if a then x = 1; else x = 3; endfunction", "{x = 1}{x = 3}"},
  };
  for (auto &c : cases)
    EXPECT_EQ(branches(c.first), c.second) << c.first;
}

TEST(ScilabParser, Loops) {
  // The loop header may stand in parentheses, and either "do" or a comma may follow it. The body
  // must hold exactly one statement in all three forms, so the separator adds no empty one.
  for (const char *src : {"for i = 1:10 do s = s + i; end", "for (i = 1:10) do s = s + i; end",
                          "for (i = 1:10), s = s + i; end"}) {
    auto f = parse(src);
    ASSERT_EQ(f->Body->Statements.size(), 1u) << src;
    auto loop = dynamic_cast<CForStatement *>(f->Body->Statements.front().get());
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(loop) << src;
    auto body = dynamic_cast<CBlock *>(loop->Body.get());
    ASSERT_TRUE(body) << src;
    EXPECT_EQ(body->Statements.size(), 1u) << src;
  }
  for (const char *src : {"while x < 3 do x = x + 1; end", "while x < 3, x = x + 1; endfunction"}) {
    auto f = parse(src);
    ASSERT_EQ(f->Body->Statements.size(), 1u) << src;
    EXPECT_TRUE(dynamic_cast<CWhileStatement *>(f->Body->Statements.front().get())) << src;
  }
}

// Returns null when there is no statement or the first is not a function definition. The result
// shares ownership of its node, so it stays valid after the parsed function f is released on
// return.
std::shared_ptr<CFunctionStatement> firstFunction(const std::string &src) {
  auto f = parse(src);
  if (f->Body->Statements.empty())
    return nullptr;
  return std::dynamic_pointer_cast<CFunctionStatement>(f->Body->Statements.front().ptr());
}

std::string names(const node_vector_shared_ptr<CExpressionIdentifier> &v) {
  std::string out;
  for (auto &n : v)
    out += (out.empty() ? "" : ",") + n->Name;
  return out;
}

TEST(ScilabParser, FunctionDefinitions) {
  // Three headers are covered: a single result with parameters, a bracketed result list with empty
  // parentheses, and an empty result list with no parentheses at all. A missing list must come out
  // empty. The closing word may be "endfunction" or "end".
  auto f = firstFunction("function y = f(a, b)\n  y = a + b;\nendfunction\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Function->Name, "f");
  EXPECT_EQ(f->Function->Language, Language_Scilab);
  EXPECT_EQ(names(f->InParams), "a,b");
  EXPECT_EQ(names(f->OutParams), "y");
  EXPECT_EQ(f->Function->Body->Statements.size(), 1u);
  f = firstFunction("function [p, q] = g()\np = 1; q = 2;\nend\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(names(f->InParams), "");
  EXPECT_EQ(names(f->OutParams), "p,q");
  f = firstFunction("function [] = h\nendfunction");
  ASSERT_TRUE(f);
  EXPECT_EQ(names(f->OutParams), "");
  // A definition inside an if body stays a statement of that body.
  auto top = parse("if a then\nfunction y = k()\ny = 1;\nendfunction\nend\n");
  auto i = dynamic_cast<CIfStatement *>(top->Body->Statements.front().get());
  ASSERT_TRUE(i);
  EXPECT_TRUE(
      dynamic_cast<CFunctionStatement *>(i->CondBodies.front().Body->Statements.front().get()));
}

TEST(ScilabParser, Positions) {
  auto f = parse("x = 12;\ny = (a);");
  // The iterator is advanced while s2 is set, so s1 has to be taken first.
  auto it = f->Body->Statements.begin();
  auto s1 = std::dynamic_pointer_cast<CAssignStatement>(it->ptr());
  auto s2 = std::dynamic_pointer_cast<CAssignStatement>((++it)->ptr());
  ASSERT_TRUE(s1 && s2);
  auto m = std::dynamic_pointer_cast<CMatrix>(s1->Exp->Right.ptr());
  ASSERT_TRUE(m);
  // Lines and columns count from 1 and an end is one past the last character: in "x = 12;" the
  // literal fills columns 5 and 6, so it runs from 5 to 7.
  EXPECT_EQ(m->Pos.Begin, SLineCol(1, 5));
  EXPECT_EQ(m->Pos.End, SLineCol(1, 7));
  // The constant inside the matrix has a position of its own, which differs from that of the
  // matrix around it.
  EXPECT_EQ(m->Data->Pos.Begin, SLineCol(1, 6));
  // The statement includes its semicolon in column 7 and so ends at 8; the assignment expression
  // inside it stops before that, at 7.
  EXPECT_EQ(s1->Pos.End, SLineCol(1, 8));
  EXPECT_EQ(s1->Exp->Pos.End, SLineCol(1, 7));
  EXPECT_EQ(s2->Exp->Right->Pos.Begin, SLineCol(2, 5));
  EXPECT_EQ(s2->Exp->Right->Pos.End, SLineCol(2, 8));
  // "[x]" spans the brackets.
  auto g = parse("y = [x];");
  auto s3 = std::dynamic_pointer_cast<CAssignStatement>(g->Body->Statements.front().ptr());
  EXPECT_EQ(s3->Exp->Right->Pos.Begin, SLineCol(1, 5));
  EXPECT_EQ(s3->Exp->Right->Pos.End, SLineCol(1, 8));
  // An empty file: the body spans line 1, column 1.
  auto e = parse("");
  EXPECT_EQ(e->Pos.Begin, SLineCol(1, 1));
  EXPECT_EQ(e->Pos.End, SLineCol(1, 1));
}

TEST(ScilabParser, DeepNesting) {
  // All 300 brackets are still open when the 1 is reached, so the parser has to hold that many
  // levels at once. Success is checked inside parse(); the count here confirms that one statement
  // came out.
  std::string src = "x = " + std::string(300, '(') + "1" + std::string(300, ')') + ";";
  EXPECT_EQ(parse(src)->Body->Statements.size(), 1u);
  src = "x = " + std::string(300, '[') + "1" + std::string(300, ']') + ";";
  EXPECT_EQ(parse(src)->Body->Statements.size(), 1u);
}

} // namespace
