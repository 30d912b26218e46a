// The C writer on hand-built lowered trees: literals, assignments,
// accesses, calls, declarators, declarations, function heads, statements,
// loops, include groups and a whole program built and run by gcc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/DataType.h"

namespace fs = std::filesystem;
using namespace MatrixAST;
using Writer = CPassCOutput::CVisitor_COutput;

namespace {

// A path as one word of a shell command, whatever it holds.
std::string shellWord(const fs::path &p) {
  // Inside single quotes the shell takes every character literally except the quote itself. A
  // quote therefore closes the word, adds an escaped quote and opens it again: a'b becomes
  // 'a'\''b'.
  std::string w = "'";
  for (char c : p.string())
    w += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return w + "'";
}

// Builds dir/t.c with the run-time library and runs it into dir/out.txt.
std::string buildAndRunCommand(const fs::path &dir) {
  // The run-time library is expected in CodeGenLib, next to the folder that holds these tests. The
  // steps are joined by &&, so a failed build gives a nonzero status and the program does not run.
  // With -Werror a single remaining warning in the generated C fails the test as well.
  const fs::path lib = fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "CodeGenLib";
  return "cd " + shellWord(dir) +
         " && gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -I" +
         shellWord(lib) + " t.c " + shellWord(lib / "zqv_codegen.c") +
         " -lm -o prog && ./prog > out.txt";
}

const CPos P = CPos::create("t.m");

// Short form for the types below; the last two arguments of set stay fixed, so only kind, width
// and signedness vary.
CDataType type(uint32_t kind, int bits, bool isUnsigned = false) {
  return CDataType().set(kind, bits, isUnsigned, false, -1);
}
const CDataType D = type(CDataType::DataType_Float, 64);
const CDataType F = type(CDataType::DataType_Float, 32);
const CDataType I32 = type(CDataType::DataType_Int, 32);
const CDataType I64 = type(CDataType::DataType_Int, 64);
const CDataType I16 = type(CDataType::DataType_Int, 16);
const CDataType U64 = type(CDataType::DataType_Int, 64, true);

// Flattens a token tree into the characters it stands for. Nearly all expectations compare this
// text, so blanks and line ends count, including the blank that follows a semicolon.
std::string text(const std::shared_ptr<SOutToken> &t) {
  std::ostringstream os;
  t->output(os);
  return os.str();
}

// Without extents the variable is a scalar. Extents are given with the fastest running one first,
// the reverse of C: {3, 4} is declared as [4][3].
std::shared_ptr<CVariable> var(const std::string &name, const CDataType &dt,
                               CSizeConstVec dims = {}) {
  auto v = make_node<CVariable>(P, name);
  v->getDT() = dt;
  if (dims.empty())
    v->getSize().setType(CSize::SizeType_Scalar);
  else
    v->getSize().setConstDimension(dims);
  return v;
}

// Takes type and size from the variable at the time of the call, so both must be set before. The
// Ptr flag of the variable is not carried over; tests that need it on the reference set it
// themselves.
std::shared_ptr<CVariableRef> use(const std::shared_ptr<CVariable> &v) {
  auto r = make_node<CVariableRef>(P, v, UseDef_Use);
  r->Format->DataType = v->getDT();
  r->Format->Size = v->getSize();
  return r;
}

// The result is marked as a double scalar whatever the operator, comparisons included. Tests that
// need an integer sum or a boolean condition call the operator builder directly and set the format
// themselves.
std::shared_ptr<CExpression> bin(ScalarOperators::CBinaryOp *op, std::shared_ptr<CExpression> a,
                                 std::shared_ptr<CExpression> b) {
  auto n = MatrixOperators::makeop_scalar_binary_noopt(P, op, a, b);
  n->Format->DataType = D;
  n->Format->Size.setType(CSize::SizeType_Scalar);
  return n;
}

std::shared_ptr<CExpression> dconst(double v, const CDataType &dt = D) {
  return make_node<CConstantDouble>(P, v, &dt);
}
// Value is set to v whatever the type's range, so iconst(-1, U64) stands for 2^64 - 1 and is
// expected to print as 18446744073709551615ul.
std::shared_ptr<CExpression> iconst(int64_t v, const CDataType &dt) {
  auto c = make_node<CConstantInt>(P, v, &dt);
  c->Value = v;
  return c;
}

class COutputTest : public ::testing::Test {
protected:
  // The order of these members matters: the writer is built on the context and the context on the
  // options, and destruction runs in reverse, so the options go last.
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  std::unique_ptr<Writer> W;

  void SetUp() override { setLang("c99"); }
  // Changing the language means a new context and a new writer, since W is tied to the context it
  // was made with. Passes built from *Ctx before this call must not be used after it.
  void setLang(const char *lang) {
    ASSERT_TRUE(Opt.OutLanguage->set(lang));
    Ctx = std::make_unique<CCompileContext>(Opt,
                                            fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
    W = std::make_unique<Writer>(*Ctx, CPassCOutput::SLocalOptions(), std::set<CFunction *>());
  }
  std::string exp(const std::shared_ptr<CExpression> &e) { return text(W->outExp(e)); }
};

} // namespace

TEST_F(COutputTest, Literals) {
  struct SCase {
    std::shared_ptr<CExpression> E;
    const char *Text;
  };
  // C has no negative literals, only a minus applied to a positive one. 2147483648 does not fit an
  // int, so the smallest 32-bit value is written as a difference, and the 64-bit one likewise;
  // -32768 fits and stays plain. Whole doubles keep a ".0" because "2" alone would be an int and
  // would change divisions.
  const SCase cases[] = {
      {iconst(42, I32), "42"},
      {iconst(42, type(CDataType::DataType_Int, 32, true)), "42u"},
      {iconst(42, U64), "42ul"},
      {iconst(-2147483647 - 1, I32), "(-2147483647 - 1)"},
      {iconst(INT64_MIN, I64), "(-9223372036854775807l - 1)"},
      {iconst(-1, U64), "18446744073709551615ul"},
      {iconst(-32768, I16), "-32768"},
      {dconst(2.0), "2.0"},
      {dconst(2.0, F), "2.0f"},
      {dconst(0.1), "0.1"},
      {dconst(0.1, F), "0.1f"},
      {dconst(1e-5), "1e-05"},
      {dconst(4503599627370496.0), "4503599627370496.0"},
      {dconst(-0.0), "-0.0"},
      {dconst(NAN, F), "NANf"},
      {dconst(NAN), "NAN"},
      {dconst(-INFINITY), "-INFINITY"},
      {dconst(INFINITY, F), "INFINITYf"},
      // Beyond single range, or below its smallest value.
      {dconst(-1e300, F), "-INFINITYf"},
      {dconst(4.9e-324, F), "0.0f"},
      {dconst(-1e-50, F), "-0.0f"},
  };
  for (auto &c : cases)
    EXPECT_EQ(exp(c.E), c.Text);
  // The token type matters besides the text: a literal has to be a Number terminal, not an
  // identifier or operator.
  EXPECT_EQ(Writer::outDouble(3.0, true)->Type, Number);
}

TEST_F(COutputTest, AssignmentsAndCompoundForm) {
  // All operands are double scalars, so no casts appear and the texts differ only in brackets and
  // in the choice of assignment operator.
  auto x = var("x", D), a = var("a", D), b = var("b", D), y = var("y", D);
  auto assign = [&](std::shared_ptr<CExpression> l, std::shared_ptr<CExpression> r) {
    return make_node<CAssignExpression>(P, l, r);
  };
  // x = x - (a - b) keeps the inner brackets.
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Sub, use(x),
                                   bin(ScalarOperators::Sub, use(a), use(b))))),
            "x -= (a - b)");
  // The left operand of the outer subtraction is x - a and not x itself, so there is no compound
  // form. The brackets can go because subtraction groups from the left.
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Sub, bin(ScalarOperators::Sub, use(x), use(a)),
                                   use(b)))),
            "x = x - a - b");
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Add, use(x), dconst(1)))), "x += 1.0");
  // The target has to be the left operand: 1.0 + x keeps the long form even though the sum could
  // be turned round.
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Add, dconst(1), use(x)))), "x = 1.0 + x");
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Add, use(y), dconst(1)))), "x = y + 1.0");
  // The product binds tighter than the sum it was part of, so it needs no brackets after +=,
  // unlike the inner difference in the first case.
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Add, use(x),
                                   bin(ScalarOperators::Mul, use(a), use(b))))),
            "x += a * b");
  // A comparison keeps its brackets on the right of an assignment.
  EXPECT_EQ(exp(assign(use(x), bin(ScalarOperators::Greater, use(a), use(b)))), "x = (a > b)");
  // (a*b)+c loses its brackets.
  auto c = var("c", D);
  // Only the inner product loses its brackets; an expression written on its own keeps the outer
  // pair, and it is the surrounding statement that drops it.
  EXPECT_EQ(exp(bin(ScalarOperators::Add, bin(ScalarOperators::Mul, use(a), use(b)), use(c))),
            "(a * b + c)");
}

TEST_F(COutputTest, PointerDecoration) {
  auto y = var("y", D);
  // Two flags decide the text. Ptr on the variable says that its name is a pointer in C, Ptr on
  // the reference says that a pointer is wanted. If they agree, the bare name is written; a
  // pointer variable used as a value gives (*y), a plain variable wanted as a pointer gives (&x).
  y->Ptr = true;
  EXPECT_EQ(exp(use(y)), "(*y)");
  auto r = use(y);
  r->Ptr = true;
  EXPECT_EQ(exp(r), "y");
  auto x = var("x", D);
  auto addr = use(x);
  addr->Ptr = true;
  EXPECT_EQ(exp(addr), "(&x)");
  // An array is the exception: the flag is set on the variable only, yet no star appears. A
  // pointer declared as (* const m)[3] is indexed just like the array itself.
  auto m = var("m", D, {3, 4});
  m->Ptr = true;
  EXPECT_EQ(exp(use(m)), "m");
  // A plain reference is the name terminal itself, without position.
  auto t = W->outExp(use(x));
  EXPECT_TRUE(t->isTerminal());
  EXPECT_EQ(t->Type, Identifier);
}

TEST_F(COutputTest, AccessesAndCalls) {
  auto a = var("a", D, {3, 4});
  // i is a double on purpose: C cannot index with a floating value, so it needs the cast, while
  // the integer j goes in unchanged.
  auto i = var("i", D), j = var("j", I32);
  auto acc = make_node<CArrayAccess>(P, CArrayAccessBase::Type_CArrayAccess, use(a),
                                     std::vector<std::shared_ptr<CExpression>>{use(i), use(j)});
  std::string s = exp(acc);
  // The indices come out in reverse, matching the declaration [4][3]: the access (i, j) has j in
  // the outer subscript.
  EXPECT_EQ(s, "a[j][(size_t)(i)]");

  // y = f(a, b): outputs in return form and globals are not arguments; C order wins.
  auto y = var("y", D), g = var("g", D), p = var("p", D), q = var("q", D);
  auto call = make_node<CFuncCallUser>(P, "f");
  call->addParamOut(use(y), ParamFormat_Return);
  auto pq = call->addParamIn(use(q));
  auto pp = call->addParamIn(use(p));
  auto pg = call->addParamIn(use(g));
  pg->GlobalParameter = true;
  // q is added first but carries the higher Order, so p precedes it. The output y becomes the
  // target of an assignment, and the global g leaves no trace in the call.
  pq->Order = 2;
  pp->Order = 1;
  EXPECT_EQ(exp(call), "y = f(p, q)");

  // A call without parameters still needs its brackets. The header path given here concerns the
  // include list and does not show in the expression.
  auto lib = make_node<CFuncCallLibrary>(
      P, "ZQV_tic", CQTVPath(EQTVDirectory::cglib, "zqv_codegen_time.h"), SideEffects_Yes);
  EXPECT_EQ(exp(lib), "ZQV_tic()");
  auto s1 = make_node<CString>(P, "a\"b");
  EXPECT_EQ(exp(s1), "\"a\\\"b\"");
}

TEST_F(COutputTest, Declarators) {
  auto x = var("x", D);
  auto m = var("m", D, {3, 4});
  // An extent of zero is legal for a matrix but not for a C array, so it is declared with one
  // element: {0, 2} gives [2][1].
  auto z = var("z", D, {0, 2});
  EXPECT_EQ(text(W->outTypeSize(x->getSize(), "x", false, false)), "x");
  EXPECT_EQ(text(W->outTypeSize(x->getSize(), "x", true, false)), " * const x");
  EXPECT_EQ(text(W->outTypeSize(x->getSize(), "x", false, true)), "x");
  EXPECT_EQ(text(W->outTypeSize(m->getSize(), "x", false, false)), "x[4][3]");
  // In pointer form the outermost C extent disappears: the parameter points to rows of 3, and the
  // 4 is not part of the type. The brackets are needed because "* x[3]" would be an array of
  // pointers.
  EXPECT_EQ(text(W->outTypeSize(m->getSize(), "x", true, false)), "(* const x)[3]");
  EXPECT_EQ(text(W->outTypeSize(m->getSize(), "x", false, true)), "(* const restrict x)[3]");
  EXPECT_EQ(text(W->outType(m->Format.get(), "x", true, true)), "double (* const restrict x)[3]");
  EXPECT_EQ(text(W->outTypeSize(z->getSize(), "z", false, false)), "z[2][1]");
  // One extent: no brackets around the pointer (C++ warns of them); a
  // cast's pointer type takes no const (C++ warns that it is ignored).
  auto v = var("v", D, {5});
  EXPECT_EQ(text(W->outTypeSize(v->getSize(), "v", true, false)), " * const v");
  EXPECT_EQ(text(W->outTypeSize(v->getSize(), "", true, false)), " *");
  EXPECT_EQ(text(W->outTypeSize(m->getSize(), "", true, false)), "(*)[3]");
  // Const comes before the other modifiers, and the text ends in a blank so that a name can follow
  // directly.
  x->Const = true;
  x->TypeModifiers = {"__global"};
  EXPECT_EQ(text(W->outVariableType(x)), "const __global double ");
}

TEST_F(COutputTest, DeclarationsMergeAtMostTen) {
  auto c = make_node<CVariableContainer>();
  // Eleven variables of one type are one more than a single declaration takes, so v10 starts a
  // line of its own. The next variable, w, has the same type but an initialiser and is not merged
  // with v10; n differs in type.
  for (int k = 0; k < 11; ++k)
    c->insert(var("v" + std::to_string(k), D));
  auto init = var("w", D);
  init->Init = dconst(1.0);
  c->insert(init);
  c->insert(var("n", I32));
  std::string s = text(W->outVariableContainer(c.get()));
  EXPECT_EQ(s, "double v0, v1, v2, v3, v4, v5, v6, v7, v8, v9; \n"
               "double v10; \n"
               "double w = 1.0; \n"
               "int32_t n; \n"
               "\n");

  // A header global is extern, without its initialiser; a static global is not static.
  auto g = var("g", D);
  g->bGlobal = true;
  g->Static = true;
  g->Init = dconst(2.0);
  // The same global is written by two writers with opposite options. The header side only
  // announces it, so the initialiser must be left out there; the implementation side holds the one
  // definition.
  CPassCOutput::SLocalOptions header;
  header.bImplementation = false;
  Writer h(*Ctx, header, {});
  EXPECT_EQ(text(h.outVariable(g, true)), "extern double g; \n");
  CPassCOutput::SLocalOptions impl;
  impl.bHeader = false;
  Writer c2(*Ctx, impl, {});
  EXPECT_EQ(text(c2.outVariable(g, true)), "double g = 2.0; \n");
}

TEST_F(COutputTest, FunctionHeads) {
  auto f = make_node<CFunction>(P);
  f->Name = "f";
  auto x = var("x", D);
  f->addParam(P, x, InOut_In);
  auto y = var("y", D);
  y->Ptr = true;
  f->addParam(P, y, InOut_Out);
  // The places in the C parameter list come from Order, not from the direction of a parameter, so
  // the output has to be put after x explicitly.
  f->getParam(InOut_Out)[0]->Order = 1;
  EXPECT_EQ(text(W->outFunctionDeclare(f.get(), false)), "void f(double x, double * const y)");
  EXPECT_EQ(text(W->outFunctionDeclare(f.get(), true)),
            "extern void f(double x, double * const y)");

  auto g = make_node<CFunction>(P);
  g->Name = "g";
  auto a = var("a", D);
  g->addParam(P, a, InOut_In);
  auto rv = var("r", D);
  auto r = g->addParam(P, rv, InOut_Out);
  // This output becomes the return type and drops out of the parameter list. An output in the
  // ordinary form leaves the function void and is passed as a pointer.
  r->ParamFormat = ParamFormat_Return;
  EXPECT_EQ(text(W->outFunctionDeclare(g.get(), false)), "double g(double a)");

  auto e = make_node<CFunction>(P);
  e->Name = "e";
  // In C, empty brackets would declare a function with unspecified parameters, so "void" is
  // spelled out; in C++ empty brackets already mean none. The switch of language replaces W, hence
  // the return to c99 for the checks that follow.
  EXPECT_EQ(text(W->outFunctionDeclare(e.get(), false)), "void e(void)");
  setLang("c++98");
  EXPECT_EQ(text(W->outFunctionDeclare(e.get(), false)), "void e()");
  setLang("c99");

  // A function without a name is the script body and becomes main.
  auto m = make_node<CFunction>(P);
  EXPECT_EQ(text(W->outFunctionDeclare(m.get(), false)), "int main(void)");
  auto argc = make_node<CFuncCallLibrary>(
      P, "ZQV_argc", CQTVPath(EQTVDirectory::cglib, "zqv_codegen_arg.h"), SideEffects_No);
  // One call of ZQV_argc anywhere in the body is enough to give main its two arguments, since the
  // called code needs them. The same function is written differently before and after this line.
  m->Body->Statements.push_back(make_node<CExpressionStatement>(P, argc, false));
  EXPECT_EQ(text(W->outFunctionDeclare(m.get(), false)), "int main(int argc, char** argv)");
}

TEST_F(COutputTest, Statements) {
  auto x = var("x", D), i = var("i", I32), n = var("n", I32);
  auto body = make_node<CBlock>(P);
  body->Statements.push_back(
      make_node<CAssignStatement>(P, make_node<CAssignExpression>(P, use(x), dconst(1)), false));
  body->Statements.push_back(make_node<CBreakStatement>(P));
  // The block starts with a blank and ends without a line feed, because it normally follows the
  // head of a loop or a condition, and the enclosing statement supplies the end of the line.
  EXPECT_EQ(text(W->outStmt(body)), " {\n  x = 1.0; \n  break; \n} ");

  // The count is the number of empty lines to write, so 2 gives two line feeds and nothing else.
  auto empty = make_node<CEmptyStatement>(P, 2);
  EXPECT_EQ(text(W->outStmt(empty)), "\n\n");
  auto ign = make_node<CExpressionStatement>(P, use(x), false);
  // An ignored statement vanishes completely, with its semicolon and line feed.
  ign->Ignore = true;
  EXPECT_EQ(text(W->outStmt(ign)), "");
  EXPECT_EQ(text(W->outStmt(make_node<CReturnStatement>(P))), "return; \n");

  auto ifs = make_node<CIfStatement>(P);
  // The condition's own outer brackets serve as the brackets of the "if"; a second pair would show
  // up as ((x > 0.0)).
  ifs->AddIf(P, bin(ScalarOperators::Greater, use(x), dconst(0)), make_node<CBlock>(P));
  ifs->AddIf(P, bin(ScalarOperators::Less, use(x), dconst(0)), make_node<CBlock>(P));
  EXPECT_EQ(text(W->outStmt(ifs)), "if (x > 0.0) {\n} else if (x < 0.0) {\n} \n");
  ifs->AddElse(P, make_node<CBlock>(P));
  EXPECT_EQ(text(W->outStmt(ifs)), "if (x > 0.0) {\n} else if (x < 0.0) {\n} else {\n} \n");

  // Range loops: the begin is left out when the variable holds it already.
  auto loop = [&](std::shared_ptr<CExpression> begin, std::shared_ptr<CExpression> inc, int sign,
                  bool one) {
    // Writes only the head, as no body is passed. The sign is 1 for a rising, -1 for a falling and
    // 0 for an unknown step, and the last flag says that the step is exactly one.
    return text(W->outRangeLoop(P, use(i), begin, use(n), inc, sign, one, nullptr));
  };
  EXPECT_EQ(loop(iconst(0, I32), iconst(1, I32), 1, true), "for (i = 0; i < n; i++)\n");
  EXPECT_EQ(loop(use(i), iconst(1, I32), 1, true), "for (; i < n; i++)\n");
  EXPECT_EQ(loop(iconst(0, I32), iconst(2, I32), 1, false), "for (i = 0; i < n; i += 2)\n");
  // A negative constant step is written as a subtraction of its magnitude, and the comparison
  // turns round with it: from 10 by -2 gives "i > n; i -= 2".
  EXPECT_EQ(loop(iconst(10, I32), iconst(-2, I32), -1, false), "for (i = 10; i > n; i -= 2)\n");
  auto s = var("s", I32);
  // With an unknown direction the condition has to test the step at run time. Only one half can
  // hold at a time, and a step of 0 satisfies neither, so such a loop ends at once.
  EXPECT_EQ(loop(iconst(0, I32), use(s), 0, false),
            "for (i = 0; (s > 0 && i < n) || (s < 0 && i > n); i += s)\n");
}

// t.c of a lowered program: a while loop and printf, compiled and run.
TEST_F(COutputTest, LoweredProgramCompilesAndRuns) {
  // The test needs a compiler on the machine; without one it is skipped rather than failed.
  if (std::system("gcc --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no gcc";
  auto tu = make_node<CTranslationUnit>(Opt);
  auto mainFn = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(mainFn);
  auto i = var("i", I32);
  auto total = var("total", D);
  mainFn->Body->Variables->insert(i);
  mainFn->Body->Variables->insert(total);
  auto body = mainFn->Body;
  auto assign = [&](std::shared_ptr<CVariable> v, std::shared_ptr<CExpression> e) {
    return make_node<CAssignStatement>(P, make_node<CAssignExpression>(P, use(v), e), false);
  };
  body->Statements.push_back(assign(i, iconst(0, I32)));
  body->Statements.push_back(assign(total, dconst(0)));
  auto loopBody = make_node<CBlock>(P);
  // The header named here must turn up in the include list, since t.c is compiled with all
  // warnings as errors and an undeclared printf would stop it.
  auto printf_ = make_node<CFuncCallLibrary>(
      P, "printf", CQTVPath(EQTVDirectory::system, "stdio.h"), SideEffects_Yes);
  printf_->addParamIn(make_node<CString>(P, "%d %.1f\n"));
  printf_->addParamIn(use(i));
  printf_->addParamIn(use(total));
  loopBody->Statements.push_back(make_node<CExpressionStatement>(P, printf_, false));
  // Built directly because the helper bin would mark the sum as a double, while i is printed with
  // %d and has to stay an integer.
  auto inc =
      MatrixOperators::makeop_scalar_binary_noopt(P, ScalarOperators::Add, use(i), iconst(1, I32));
  inc->Format->DataType = I32;
  inc->Format->Size.setType(CSize::SizeType_Scalar);
  loopBody->Statements.push_back(assign(i, inc));
  loopBody->Statements.push_back(assign(total, bin(ScalarOperators::Add, use(total), dconst(0.5))));
  auto cond =
      MatrixOperators::makeop_scalar_binary_noopt(P, ScalarOperators::Less, use(i), iconst(3, I32));
  // The boolean type is also what makes the condition a plain C comparison; the expected text
  // shows it as "while (i < 3)".
  cond->Format->DataType = type(CDataType::DataType_Bool, 8);
  cond->Format->Size.setType(CSize::SizeType_Scalar);
  auto loop = make_node<CWhileStatement>(P, cond, loopBody);
  // The lowered condition is the scalar comparison itself.
  loop->Cond = make_node<CCondStatement>(P, cond);
  body->Statements.push_back(loop);

  // The process number keeps test processes that run at the same time out of each other's folders,
  // and leftovers of an earlier run are removed first.
  fs::path dir = fs::temp_directory_path() / ("zqv_cout_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Opt.OutDir = dir.string();

  // The two option sets split one program: t.c holds the definitions and includes t.h, and t.h
  // holds only the declarations. Both files must be written before the build, as the first
  // includes the second.
  CPassCOutput::SLocalOptions impl;
  impl.FileName = "t.c";
  impl.OutputFile = "<default>";
  impl.bHeader = false;
  impl.HeaderFiles = {"t.h"};
  CPassCOutput::SLocalOptions header;
  header.FileName = "t.h";
  header.OutputFile = "<default>";
  header.bImplementation = false;
  auto c = CPassCOutput(*Ctx, impl).output(tu);
  auto h = CPassCOutput(*Ctx, header).output(tu);
  std::ofstream(dir / "t.c") << text(c);
  std::ofstream(dir / "t.h") << text(h);
  std::string ct = text(c);
  // The groups have a fixed order: system headers sorted by name, then the base header of the
  // library, then the program's own header.
  EXPECT_NE(ct.find("#include <math.h>\n#include <stdbool.h>\n#include <stdint.h>\n#include "
                    "<stdio.h>\n\n#include \"zqv_codegen.h\"\n\n#include \"t.h\"\n"),
            std::string::npos)
      << ct;
  EXPECT_NE(ct.find("  while (i < 3) {\n    printf(\"%d %.1f\\n\", i, total); \n    i += 1; \n"),
            std::string::npos)
      << ct;
  const std::string cmd = buildAndRunCommand(dir);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ct;
  std::ifstream in(dir / "out.txt");
  std::stringstream got;
  got << in.rdbuf();
  // The print comes before the updates, so the first line shows the start values. Each pass adds 1
  // and 0.5, giving 1 and 0.5, then 2 and 1.0, and i = 3 ends the loop.
  EXPECT_EQ(got.str(), "0 0.0\n1 0.5\n2 1.0\n");
  // A failed build leaves the test at the ASSERT above, before this line, so the folder with the
  // generated sources remains.
  fs::remove_all(dir);
}

TEST_F(COutputTest, CastsOfTheWriter) {
  auto x = var("x", D);
  auto f = make_node<CFormat>(0);
  f->DataType = I32;
  f->Size.setType(CSize::SizeType_Scalar);
  // The flag asks for a pointer type when true; here it is a plain value cast, and a bare name
  // needs no brackets behind it.
  EXPECT_EQ(text(W->outCast(P, f.get(), false, W->outExp(use(x)))), "(int32_t)x");
}

TEST_F(COutputTest, LibraryIncludesAndCopies) {
  fs::path dir = fs::temp_directory_path() / ("zqv_cout_lib_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Opt.OutDir = dir.string();
  // The source tree holds the library as the installation does.
  Ctx = std::make_unique<CCompileContext>(Opt, fs::path(ZQV_TEST_SOURCE_DIR).parent_path());
  Ctx->Init();
  // getAllIncludeFiles takes no tree, so the function has to be added to the translation unit that
  // belongs to the context rather than to a separate one.
  auto tu = Ctx->getTranslationUnit();
  auto fn = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(fn);
  auto call = make_node<CFuncCallLibrary>(
      P, "ZQV_tic", CQTVPath(EQTVDirectory::cglib, "zqv_codegen_time.h"), SideEffects_Yes);
  fn->Body->Statements.push_back(make_node<CExpressionStatement>(P, call, false));
  // A source file that a function names itself, in the working folder and not in the library. It
  // has to be listed with the others but must not be copied.
  fn->Files[CQTVPath(EQTVDirectory::cwd, "mine.c")] = ECFileType(1);

  CPassCOutput pass(*Ctx, CPassCOutput::SLocalOptions());
  auto files = pass.getAllIncludeFiles();
  // Looks for the path and its type together; in the expectations below type 0 goes with headers
  // and type 1 with C sources.
  auto has = [&](EQTVDirectory kind, const char *name, int type) {
    auto it = files.find(CQTVPath(kind, name));
    return it != files.end() && it->second == ECFileType(type);
  };
  EXPECT_TRUE(has(EQTVDirectory::cglib, "zqv_codegen.h", 0));
  EXPECT_TRUE(has(EQTVDirectory::cglib, "zqv_codegen.c", 1));
  EXPECT_TRUE(has(EQTVDirectory::cglib, "zqv_codegen_time.h", 0));
  // The call names only the header. The C source with the same base name has to be found through
  // it, because the generated program could not be linked without it.
  EXPECT_TRUE(has(EQTVDirectory::cglib, "zqv_codegen_time.c", 1));
  EXPECT_TRUE(has(EQTVDirectory::cwd, "mine.c", 1));

  pass.copyIncludeFiles();
  EXPECT_TRUE(fs::exists(dir / "zqv_codegen_time.c"));
  EXPECT_TRUE(fs::exists(dir / "zqv_codegen.h"));
  EXPECT_FALSE(fs::exists(dir / "mine.c"));
  // A library path that leaves the library folder is never copied.
  fn->Files[CQTVPath(EQTVDirectory::cglib, "../escape.h")] = ECFileType(1);
  // EXPECT_EXIT runs the statement in a child process, so the expected exit does not end the test,
  // and the folder is still removed below.
  EXPECT_EXIT(CPassCOutput(*Ctx, CPassCOutput::SLocalOptions()).copyIncludeFiles(),
              testing::ExitedWithCode(69), "E00069");
  fs::remove_all(dir);
}

// t.m calling f: the header declares f, the implementation defines both.
TEST_F(COutputTest, HeaderDeclaresAndImplementationDefines) {
  auto tu = make_node<CTranslationUnit>(Opt);
  auto mainFn = make_node<CFunction>(P);
  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->Name = "f";
  f->OrigName = "f";
  tu->InstFunc->insertFunc(mainFn);
  tu->InstFunc->insertFunc(f);
  auto call = make_node<CFuncCallUser>(P, "f");
  // Ties the call to the function object; the name alone is just text.
  call->setFunction(f);
  mainFn->Body->Statements.push_back(make_node<CExpressionStatement>(P, call, false));

  CPassCOutput::SLocalOptions header;
  header.FileName = "t.h";
  header.OutputFile = "<default>";
  header.bImplementation = false;
  // Keeps function bodies out of the header, so f is only declared there.
  header.bGenFuncDefinitions = false;
  std::string h = text(CPassCOutput(*Ctx, header).output(tu));
  CPassCOutput::SLocalOptions impl;
  impl.FileName = "t.c";
  impl.OutputFile = "<default>";
  impl.bHeader = false;
  impl.HeaderFiles = {"t.h"};
  std::string c = text(CPassCOutput(*Ctx, impl).output(tu));

  // The guard is made from the file name, t.h giving __T_H__. The declaration of f is all that the
  // header holds, since main is not called from elsewhere.
  EXPECT_NE(h.find("\n\n#ifndef __T_H__\n#define __T_H__\n\n#include \"zqv_codegen.h\"\n\n\n"
                   "extern void f(void); \n\n#endif "),
            std::string::npos)
      << h;
  // The comment head names the installation folder, which may hold "main".
  EXPECT_EQ(h.find("main("), std::string::npos) << h;
  // An implementation file is compiled once and needs no guard.
  EXPECT_EQ(c.find("#ifndef"), std::string::npos);
  EXPECT_NE(
      c.find("#include \"zqv_codegen.h\"\n\n#include \"t.h\"\n\n\nint main(void) {\n  f(); \n} \n"
             "\nvoid f(void) {\n} \n"),
      std::string::npos)
      << c;
  // Group 3 between the library base header and the own header.
  auto tic = make_node<CFuncCallLibrary>(
      P, "ZQV_tic", CQTVPath(EQTVDirectory::cglib, "zqv_codegen_time.h"), SideEffects_Yes);
  mainFn->Body->Statements.push_back(make_node<CExpressionStatement>(P, tic, false));
  std::set<CQTVPath> used;
  // The options hold only a pointer to this set, so it must outlive the later passes that use
  // impl. Its size is checked before the ZQV_argc call is added, while the program needs just the
  // base header and the time header.
  impl.usedLibIncludes = &used;
  c = text(CPassCOutput(*Ctx, impl).output(tu));
  EXPECT_NE(c.find("#include \"zqv_codegen.h\"\n\n#include \"zqv_codegen_time.h\"\n\n#include "
                   "\"t.h\"\n"),
            std::string::npos)
      << c;
  EXPECT_EQ(used.size(), 2u);
  auto argc = make_node<CFuncCallLibrary>(
      P, "ZQV_argc", CQTVPath(EQTVDirectory::cglib, "zqv_codegen_arg.h"), SideEffects_No);
  mainFn->Body->Statements.push_back(make_node<CExpressionStatement>(P, argc, false));
  EXPECT_NE(text(CPassCOutput(*Ctx, impl).output(tu)).find("int main(int argc, char** argv) {"),
            std::string::npos);
  // Each line of the comment head, and the guard from an odd file name.
  EXPECT_EQ(c.rfind("// Automatically generated by ", 0), 0u);
  // Letters are raised to capitals, and the hyphen and dots, which no macro name may contain,
  // become underscores: my-file.ab.h gives __MY_FILE_AB_H__.
  header.FileName = "my-file.ab.h";
  EXPECT_NE(text(CPassCOutput(*Ctx, header).output(tu)).find("#ifndef __MY_FILE_AB_H__\n"),
            std::string::npos);
  // C90 has no single-line comments.
  setLang("c90");
  EXPECT_EQ(text(CPassCOutput(*Ctx, impl).output(tu)).rfind("/* Automatically generated by ", 0),
            0u);
}

namespace {

std::shared_ptr<CFormat> scalarFormat(const CDataType &dt) {
  auto f = make_node<CFormat>(0);
  f->DataType = dt;
  f->Size.setType(CSize::SizeType_Scalar);
  return f;
}

// Builds a loop statement from its parts. A null step stands for a step of one, and an empty list
// gives a loop with an empty body.
std::shared_ptr<CCRangeLoop> rangeLoop(std::shared_ptr<CVariable> v, std::shared_ptr<CExpression> b,
                                       std::shared_ptr<CExpression> e,
                                       std::shared_ptr<CExpression> inc,
                                       std::initializer_list<std::shared_ptr<CStatement>> body) {
  auto l = make_node<CCRangeLoop>(P, v, b, e, inc);
  for (auto &s : body)
    l->getBody()->Statements.push_back(s);
  return l;
}

} // namespace

TEST_F(COutputTest, CExpressionNodes) {
  auto x = var("x", D), a = var("a", D), b = var("b", D), i = var("i", I32);
  EXPECT_EQ(exp(make_node<CCCast>(use(x), scalarFormat(I32), false)), "(int32_t)x");
  // The operand keeps its own brackets after the cast.
  EXPECT_EQ(
      exp(make_node<CCCast>(bin(ScalarOperators::Add, use(a), use(b)), scalarFormat(I32), false)),
      "(int32_t)(a + b)");
  // The flag makes this a cast to a pointer to the element type, not to the type itself.
  EXPECT_EQ(exp(make_node<CCCast>(use(x), scalarFormat(D), true)), "(double *)x");
  EXPECT_EQ(exp(make_node<CCType>(scalarFormat(U64))), "uint64_t ");
  auto m = var("m", D, {3, 4});
  // A type without a name is written like a declarator with the name left out, again with the
  // extents reversed.
  EXPECT_EQ(exp(make_node<CCType>(m->Format.ptr())), "double [4][3]");
  EXPECT_EQ(exp(make_node<CCSizeOf>(use(m))), "sizeof(m)");
  // The prefix is put in front of the operand exactly as given, without blanks or brackets, so it
  // has to be valid C together with what follows.
  EXPECT_EQ(exp(make_node<CCExpPrefix>("(void*)&", use(i))), "(void*)&i");
  // Nested: a cast of a size.
  EXPECT_EQ(exp(make_node<CCCast>(make_node<CCSizeOf>(use(x)), scalarFormat(I32), false)),
            "(int32_t)sizeof(x)");
}

TEST_F(COutputTest, RangeLoopStatements) {
  auto i = var("i", I32), n = var("n", I32), s = var("s", I32), x = var("x", D);
  auto d = var("d", D);
  // Each call makes new nodes, so no two loops of the table share a body statement.
  auto body = [&] {
    return make_node<CAssignStatement>(P, make_node<CAssignExpression>(P, use(x), use(i)), false);
  };
  struct SCase {
    std::shared_ptr<CCRangeLoop> Loop;
    const char *Text;
  };
  // Gives the step a value range of 1 to 8. Its sign is then known although its value is not, and
  // one comparison is enough; falling does the same for -8 to -1. The step is still added with
  // "+=", because its magnitude is not known as a constant.
  auto counted = [&](std::shared_ptr<CExpression> v) {
    v->getVR().Lower = 1;
    v->getVR().Upper = 8;
    return v;
  };
  auto falling = [&](std::shared_ptr<CExpression> v) {
    v->getVR().Lower = -8;
    v->getVR().Upper = -1;
    return v;
  };
  // A compound end value, to show that it is bracketed on both sides of the two-way condition. The
  // format is set by hand to keep it an integer.
  auto sum = MatrixOperators::makeop_scalar_binary_noopt(P, ScalarOperators::Add, use(n), use(s));
  sum->Format->DataType = I32;
  sum->Format->Size.setType(CSize::SizeType_Scalar);
  const SCase cases[] = {
      {rangeLoop(i, iconst(0, I32), use(n), nullptr, {body()}),
       "for (i = 0; i < n; i++) {\n  x = i; \n} \n"},
      // the variable holds its start value already
      {rangeLoop(i, use(i), use(n), iconst(1, I32), {}), "for (; i < n; i++) {\n} \n"},
      {rangeLoop(i, iconst(0, I32), use(n), iconst(2, I32), {}),
       "for (i = 0; i < n; i += 2) {\n} \n"},
      {rangeLoop(i, iconst(10, I32), use(n), iconst(-2, I32), {}),
       "for (i = 10; i > n; i -= 2) {\n} \n"},
      {rangeLoop(d, dconst(1), dconst(0), dconst(-0.25), {}),
       "for (d = 1.0; d > 0.0; d -= 0.25) {\n} \n"},
      {rangeLoop(i, iconst(0, I32), sum, use(s), {}),
       "for (i = 0; (s > 0 && i < (n + s)) || (s < 0 && i > (n + s)); i += s) {\n} \n"},
      // the sign from the value range
      {rangeLoop(i, iconst(0, I32), use(n), counted(use(s)), {}),
       "for (i = 0; i < n; i += s) {\n} \n"},
      {rangeLoop(i, iconst(0, I32), use(n), falling(use(s)), {}),
       "for (i = 0; i > n; i += s) {\n} \n"},
  };
  for (auto &c : cases)
    EXPECT_EQ(text(W->outStmt(c.Loop)), c.Text);
  // Nested in a block, the inner loop indents.
  auto outer = make_node<CBlock>(P);
  outer->Statements.push_back(rangeLoop(i, iconst(0, I32), use(n), nullptr, {body()}));
  // The loop's lines move in by one level, and the closing brace of the block stands at the outer
  // level again.
  EXPECT_EQ(text(W->outStmt(outer)), " {\n  for (i = 0; i < n; i++) {\n    x = i; \n  } \n} ");
}

// A program of C range loops and C-level expressions, compiled and run.
TEST_F(COutputTest, RangeLoopProgramCompilesAndRuns) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no gcc";
  auto tu = make_node<CTranslationUnit>(Opt);
  auto mainFn = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(mainFn);
  auto i = var("i", I32), n = var("n", I32), s = var("s", I32), d = var("d", D), x = var("x", D);
  for (auto &v : {i, n, s, d, x})
    mainFn->Body->Variables->insert(v);
  auto assign = [&](std::shared_ptr<CVariable> v, std::shared_ptr<CExpression> e) {
    return make_node<CAssignStatement>(P, make_node<CAssignExpression>(P, use(v), e), false);
  };
  // The argument may be null, which prints the format alone; the bar between the groups is written
  // like that.
  auto print = [&](const char *fmt, std::shared_ptr<CExpression> arg) {
    auto p = make_node<CFuncCallLibrary>(P, "printf", CQTVPath(EQTVDirectory::system, "stdio.h"),
                                         SideEffects_Yes);
    p->addParamIn(make_node<CString>(P, fmt));
    if (arg)
      p->addParamIn(arg);
    return make_node<CExpressionStatement>(P, p, false);
  };
  auto &body = mainFn->Body->Statements;
  body.push_back(assign(n, iconst(4, I32)));
  // The step lives in a variable without a value range, so the writer cannot know its sign and has
  // to emit the two-way condition. Starting from 9 it must print 9, 5 and 1, and stop at -3.
  body.push_back(assign(s, iconst(-4, I32)));
  body.push_back(assign(x, dconst(2.75)));
  body.push_back(rangeLoop(i, iconst(0, I32), use(n), nullptr, {print("%d ", use(i))}));
  body.push_back(print("|", nullptr));
  // Counts 10, 7, 4 and 1; the next value, -2, is no longer above 0.
  body.push_back(
      rangeLoop(i, iconst(10, I32), iconst(0, I32), iconst(-3, I32), {print("%d ", use(i))}));
  body.push_back(print("|", nullptr));
  // Step of unknown sign, counting down from 9 to above 0.
  body.push_back(rangeLoop(i, iconst(9, I32), iconst(0, I32), use(s), {print("%d ", use(i))}));
  body.push_back(print("|", nullptr));
  // Steps of 0.25 are exact in binary, so the fourth step lands exactly on 0 and the loop prints
  // four values. A step such as 0.1 would make the number of passes depend on rounding.
  body.push_back(rangeLoop(d, dconst(1), dconst(0), dconst(-0.25), {print("%.2f ", use(d))}));
  body.push_back(print("|", nullptr));
  // Converting 2.75 to an integer cuts off the fraction, hence the 2 in the expected output.
  body.push_back(print("%d ", make_node<CCCast>(use(x), scalarFormat(I32), false)));
  // The size has type size_t, which %d does not match; without the cast the compiler would warn,
  // and the warning would stop the build.
  body.push_back(
      print("%d ", make_node<CCCast>(make_node<CCSizeOf>(use(x)), scalarFormat(I32), false)));
  body.push_back(print("%u\n", make_node<CCExpPrefix>("(unsigned)", use(n))));

  fs::path dir = fs::temp_directory_path() / ("zqv_cout_range_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Opt.OutDir = dir.string();
  // No header files are listed, so t.c stands alone and a single pass is enough here.
  CPassCOutput::SLocalOptions impl;
  impl.FileName = "t.c";
  impl.OutputFile = "<default>";
  impl.bHeader = false;
  std::string ct = text(CPassCOutput(*Ctx, impl).output(tu));
  std::ofstream(dir / "t.c") << ct;
  EXPECT_NE(ct.find("for (i = 10; i > 0; i -= 3) {"), std::string::npos) << ct;
  const std::string cmd = buildAndRunCommand(dir);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ct;
  std::ifstream in(dir / "out.txt");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "0 1 2 3 |10 7 4 1 |9 5 1 |1.00 0.75 0.50 0.25 |2 8 4\n");
  fs::remove_all(dir);
}

// The pass writes each statement of a body as soon as the collection has
// passed it; the text is the one the writer gives on its own walk.
TEST_F(COutputTest, StatementsWrittenAheadReadAsTheWalk) {
  auto tu = make_node<CTranslationUnit>(Opt);
  auto mainFn = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(mainFn);
  auto x = var("x", D), y = var("y", D);
  mainFn->Body->Variables->insert(x);
  mainFn->Body->Variables->insert(y);
  auto assign = [&](std::shared_ptr<CVariable> v, std::shared_ptr<CExpression> e) {
    return make_node<CAssignStatement>(P, make_node<CAssignExpression>(P, use(v), e), false);
  };
  auto body = mainFn->Body;
  body->Statements.push_back(assign(x, dconst(1)));
  // The loop body gathers the cases where the two ways of writing could differ: an ignored
  // statement, a block directly inside a block, and a condition with a block of its own.
  auto inner = make_node<CBlock>(P);
  inner->Statements.push_back(assign(y, bin(ScalarOperators::Mul, use(x), dconst(2))));
  auto ignored = assign(y, dconst(3));
  ignored->Ignore = true;
  inner->Statements.push_back(ignored);
  auto nested = make_node<CBlock>(P);
  nested->Statements.push_back(make_node<CBreakStatement>(P));
  inner->Statements.push_back(nested);
  auto ifs = make_node<CIfStatement>(P);
  auto then = make_node<CBlock>(P);
  then->Statements.push_back(assign(x, bin(ScalarOperators::Sub, use(x), use(y))));
  ifs->AddIf(P, bin(ScalarOperators::Greater, use(y), dconst(4)), then);
  inner->Statements.push_back(ifs);
  auto cond = bin(ScalarOperators::Less, use(x), dconst(10));
  auto loop = make_node<CWhileStatement>(P, cond, inner);
  loop->Cond = make_node<CCondStatement>(P, cond);
  body->Statements.push_back(loop);
  body->Statements.push_back(make_node<CReturnStatement>(P));

  CPassCOutput::SLocalOptions impl;
  impl.FileName = "t.c";
  impl.OutputFile = "<default>";
  impl.bHeader = false;
  const std::string file = text(CPassCOutput(*Ctx, impl).output(tu));
  // The reference text comes from a writer that walks the tree by itself, with the same options.
  const std::string walked = text(Writer(*Ctx, impl, {}).start(tu));
  // The file has its comment head and includes in front, so only its tail is compared. This check
  // comes first because the sizes are unsigned, and the difference would wrap round if the file
  // were the shorter one.
  ASSERT_GE(file.size(), walked.size());
  EXPECT_EQ(file.substr(file.size() - walked.size()), walked) << file;
  EXPECT_NE(walked.find("  while (x < 10.0) {\n    y = x * 2.0; \n    {\n      break; \n    } \n"
                        "    if (y > 4.0) {\n      x -= y; \n    } \n  } \n  return; \n"),
            std::string::npos)
      << walked;
}

// Without a report nothing keeps the tree, and the file is written while
// the tree is freed: the file holds exactly the text of the tree.
TEST_F(COutputTest, FileWithoutReportHoldsTheTreeText) {
  auto tu = make_node<CTranslationUnit>(Opt);
  auto mainFn = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(mainFn);
  auto x = var("x", D);
  mainFn->Body->Variables->insert(x);
  auto body = mainFn->Body;
  auto inner = make_node<CBlock>(P);
  // Each pass adds x = x * k + 0.5, and the last one, with k = 11, is looked for below. The left
  // operand of the sum is the product and not x, so the compound form does not apply.
  for (int k = 0; k < 12; ++k)
    inner->Statements.push_back(make_node<CAssignStatement>(
        P,
        make_node<CAssignExpression>(
            P, use(x),
            bin(ScalarOperators::Add, bin(ScalarOperators::Mul, use(x), dconst(k)), dconst(0.5))),
        false));
  body->Statements.push_back(inner);

  fs::path dir = fs::temp_directory_path() / ("zqv_cout_file_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Opt.OutDir = dir.string();
  // Rebuilds the context after the output folder has been set.
  setLang("c99");
  // The case under test exists only without a report, so the test stops here if the context has
  // one.
  ASSERT_FALSE(Ctx->getReport());
  CPassCOutput::SLocalOptions impl;
  impl.FileName = "t.c";
  impl.OutputFile = "<default>";
  impl.bHeader = false;
  // Taken from a separate pass over the same tree, before the file is written, so the two results
  // are independent.
  const std::string expected = text(CPassCOutput(*Ctx, impl).output(tu));
  CPassCOutput(*Ctx, impl).outputFile(tu, CQTVPath(EQTVDirectory::out, "t.c"));
  // Read as binary, so the comparison is byte for byte, with no translation of line ends.
  std::ifstream in(dir / "t.c", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), expected);
  EXPECT_NE(expected.find("    x = x * 11.0 + 0.5; \n"), std::string::npos) << expected;
  fs::remove_all(dir);
}

// Copy directives: patterns into folders (made on the way), a file onto a
// file, a folder merged into a folder, nothing for a pattern without
// matches, no copy of a file onto itself; then the commands, once each, in
// the order of their text.
TEST_F(COutputTest, CopyAndShellDirectives) {
  fs::path dir = fs::temp_directory_path() / ("zqv_cout_dir_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Creates the parents as well. The nested folder checks that a folder copy reaches below its
  // first level, and c.bin that a pattern leaves other files alone.
  fs::create_directories(dir / "in" / "data" / "deep");
  auto write = [](const fs::path &p, const char *text) { std::ofstream(p) << text; };
  write(dir / "in" / "data" / "a.txt", "a");
  write(dir / "in" / "data" / "b.txt", "b");
  write(dir / "in" / "data" / "c.bin", "c");
  write(dir / "in" / "data" / "deep" / "d.txt", "d");
  write(dir / "in" / "cfg.ini", "cfg");
  Opt.OutDir = (dir / "out").string();
  Ctx = std::make_unique<CCompileContext>(Opt, fs::path(ZQV_TEST_SOURCE_DIR).parent_path());
  Ctx->Init();
  auto tu = Ctx->getTranslationUnit();
  auto f = make_node<CFunction>(P), g = make_node<CFunction>(P);
  f->Name = "f";
  g->Name = "g";
  tu->InstFunc->insertFunc(f);
  tu->InstFunc->insertFunc(g);
  const fs::path in = dir / "in";
  auto copy = [&](CFunction &fn, const fs::path &src, const char *dst) {
    // Directives are kept per function as pairs of source and target. f and g ask for the same
    // pattern below, which must not lead to an error when the files are already there.
    fn.CopyFiles.insert({CQTVPath(EQTVDirectory::in, src), CQTVPath(EQTVDirectory::out, dst)});
  };
  copy(*f, in / "data" / "*.txt", "data/");
  copy(*g, in / "data" / "*.txt", "data/");
  copy(*f, in / "cfg.ini", ".");
  copy(*f, in / "cfg.ini", "sub/renamed.ini");
  // The contents of the folder go into the target, not the folder itself: deep/d.txt ends up as
  // tree/deep/d.txt, with no "data" level between.
  copy(*f, in / "data", "tree/");
  // A pattern without matches still creates its target folder, which stays empty.
  copy(*f, in / "nosuch*.bin", "none/");
  // Onto itself: skipped, not an error.
  f->CopyFiles.insert(
      {CQTVPath(EQTVDirectory::in, in / "cfg.ini"), CQTVPath(EQTVDirectory::in, in / "cfg.ini")});
  const std::string order = (dir / "order.txt").string();
  // f and g share this command, and "echo a" is added after it. Had the commands run per function
  // or in order of insertion, the file would hold a second b or start with b.
  f->ShellDirectives.insert("echo b >> '" + order + "'");
  g->ShellDirectives.insert("echo b >> '" + order + "'");
  g->ShellDirectives.insert("echo a >> '" + order + "'");
  // A command with a nonzero status must not end the run; its text sorts after the echo commands,
  // so it comes last.
  g->ShellDirectives.insert("exit 3");

  CPassCOutput(*Ctx, CPassCOutput::SLocalOptions()).executeCopyFileDirectives();
  CPassCOutput(*Ctx, CPassCOutput::SLocalOptions()).executeShellDirectives();
  const fs::path out = dir / "out";
  EXPECT_TRUE(fs::exists(out / "data" / "a.txt"));
  EXPECT_TRUE(fs::exists(out / "data" / "b.txt"));
  EXPECT_FALSE(fs::exists(out / "data" / "c.bin"));
  EXPECT_TRUE(fs::exists(out / "cfg.ini"));
  EXPECT_TRUE(fs::exists(out / "sub" / "renamed.ini"));
  EXPECT_TRUE(fs::exists(out / "tree" / "deep" / "d.txt"));
  EXPECT_TRUE(fs::is_directory(out / "none"));
  EXPECT_TRUE(fs::is_empty(out / "none"));
  std::ifstream o(order);
  std::string text((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "a\nb\n");

  // A missing file copied onto a file is the file system's error.
  auto h = make_node<CFunction>(P);
  h->Name = "h";
  tu->InstFunc->insertFunc(h);
  // The name has no wildcard, so a missing source counts as an error here, unlike the pattern that
  // matched nothing.
  copy(*h, in / "nosuch.bin", "x.bin");
  EXPECT_THROW(CPassCOutput(*Ctx, CPassCOutput::SLocalOptions()).executeCopyFileDirectives(),
               fs::filesystem_error);
  // The directive that throws has to go first, or it could end the pass before the next one is
  // reached.
  h->CopyFiles.clear();
  // A system header is no valid source for a copy and ends the program with its own error code,
  // again checked in a child process.
  h->CopyFiles.insert(
      {CQTVPath(EQTVDirectory::system, "stdio.h"), CQTVPath(EQTVDirectory::out, ".")});
  EXPECT_EXIT(CPassCOutput(*Ctx, CPassCOutput::SLocalOptions()).executeCopyFileDirectives(),
              testing::ExitedWithCode(69), "E00069");
  fs::remove_all(dir);
}
