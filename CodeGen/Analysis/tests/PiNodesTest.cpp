// Pi statements from conditions, assertions and barrier pragmas, on parsed
// programs; clear statements in SSA construction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Frontend/PassSpecialFunc.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own options, compile context and directory. A test hands source
// text to program(), which writes it to t.m, loads it and runs the passes up to the insertion of
// pi statements. The context is a member, so it outlives the returned function while the test
// inspects the tree.
struct PiNodes : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "pinodes");
    Options.In = (Dir / "t.m").string();
  }
  // The main function of the program, as phase "cfg" leaves it before the
  // blocks are cut.
  std::shared_ptr<CFunction> program(const std::string &text) {
    // The previous context is destroyed before the next one is built, so tests that loop over
    // several programs never have two alive at once.
    Ctx.reset();
    Ctx = makeTestContext(Options);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadFile reads the path. Opening it also truncates the program of an earlier call.
    std::ofstream(Dir / "t.m") << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    auto uf = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "", path);
    // A program that yields no function gives null, so callers check the result with ASSERT_TRUE
    // before walking the tree.
    if (!uf || uf->Func.empty())
      return nullptr;
    auto f = uf->Func.front();
    // The order matters: the pi pass runs last, on a tree that the post-parser and
    // special-function passes have already worked over. Blocks, control flow graph and SSA form do
    // not exist yet; a test that needs them builds them itself.
    CPassParserPostInstance(*Ctx).start(f);
    CPassSpecialFunc(*Ctx, 1).start(f);
    CPassMakeSSA_PiNodes(*Ctx).start(f);
    return f;
  }
};

std::string text(const CExpression *e);

// Infinities are spelled by hand, so the text does not hang on how the library prints them. Finite
// values use the stream's default format, so 3.0 reads "3".
std::string number(double v) {
  if (std::isinf(v))
    return v < 0 ? "-inf" : "inf";
  std::ostringstream os;
  os << v;
  return os.str();
}

// Operators are compared by address, not by name. A relation other than these three reads "?",
// which matches no expected string and so fails the case.
const char *relation(const ScalarOperators::CBinaryOp *r) {
  namespace SO = ScalarOperators;
  return r == SO::LessEqual ? "<=" : r == SO::GreaterEqual ? ">=" : r == SO::Equal ? "==" : "?";
}

// A compact reading of a bound: constants, names, prev/next and
// the two arithmetic forms the pass builds.
std::string text(const CExpression *e) {
  // A missing expression reads "-", which keeps it distinct from an infinite bound, printed as
  // "inf" or "-inf".
  if (!e)
    return "-";
  if (auto *m = dynamic_cast<const CMatrix *>(e))
    return text(m->Data.get());
  // shared_from_this on a const object would give a pointer to const, hence the cast. The
  // expression must already be owned by a shared_ptr. Nothing is modified through it.
  auto *me = const_cast<CExpression *>(e);
  if (auto c = get_constant(std::static_pointer_cast<CExpression>(me->shared_from_this())))
    return number(c->getDouble());
  if (auto *r = dynamic_cast<const CVariableRef *>(e))
    return r->getVar()->Name;
  if (auto *pn = dynamic_cast<const CPiRangePrevNext *>(e))
    return std::string(pn->Next ? "next(" : "prev(") + text(pn->Exp.get()) + ")";
  // Both ends are printed recursively, so the lower bound that x < n puts on n becomes
  // "[next(x),inf]".
  if (auto *iv = dynamic_cast<const CAllInterval *>(e))
    return "[" + text(iv->Start.get()) + "," + text(iv->Stop.get()) + "]";
  if (auto *op = dynamic_cast<const COperator *>(e)) {
    std::string s = op->Name + "(";
    for (size_t i = 0; i < op->Child.size(); ++i)
      s += (i ? "," : "") + text(op->Child[i].get());
    return s + ")";
  }
  // An unexpected kind of expression shows its class name, so a failing comparison tells what was
  // found.
  return e->getClassName();
}

// Where each pi statement stands and what it says, in tree order:
// "<place> <variable> <fact>", the place being the kind of statement whose
// body holds it, or "after" for one in a plain statement list.
std::vector<std::string> facts(const std::shared_ptr<CFunction> &f) {
  std::vector<std::string> out;
  for (auto &s : CVisitor_List<CPiStatement>(f.get(), Recursion_All).List) {
    auto *pi = dynamic_cast<CPiExpression *>(s->Exp->Right.get());
    // The nearest enclosing block is found first, then the statement that owns it. A missing block
    // or owner leaves the pointer null, both casts fail, and the place reads "after".
    auto block = s->getParent<CBlockBase>();
    auto owner = block ? block->Parent.lock() : nullptr;
    // The place names only the kind of statement, not the branch: facts from an if condition and
    // from its elseif both read "if".
    std::string place = dynamic_cast<CWhileStatement *>(owner.get()) ? "while"
                        : dynamic_cast<CIfStatement *>(owner.get())  ? "if"
                                                                     : "after";
    std::string fact;
    if (auto *b = dynamic_cast<CPiBoundExpression *>(pi))
      fact = "in " + text(b->Bound.get());
    else if (auto *m = dynamic_cast<CPiModulo *>(pi))
      fact = "mod " + text(m->Modulo.get());
    else if (auto *z = dynamic_cast<CPiSize *>(pi))
      fact =
          "size" + std::to_string(z->Dim) + " " + relation(z->Relation) + " " + text(z->Size.get());
    else
      fact = pi->getClassName();
    // A pi must define the same variable it reads; otherwise the fact would be recorded for the
    // wrong one.
    auto ref = std::dynamic_pointer_cast<CVariableRef>(pi->Exp.ptr());
    EXPECT_EQ(ref ? ref->getVar() : nullptr, s->Exp->getLeftVar()->getVar());
    out.push_back(place + " " + ref->getVar()->Name + " " + fact);
  }
  return out;
}

// s runs through 0, 0.5 and 1 in the loop, and the other variables are computed from it rather
// than assigned literals: x is 1, n is 4 and A is a 2 by 3 matrix of ones. Expected bounds
// therefore name variables such as n instead of numbers. The closing newline puts the tested
// statement on a line of its own.
const char *Head = "s = 0; for k = 1:2, s = s + 0.5; end\n"
                   "x = s; n = 4*s; a = s; b = s; c = s; q = s; A = zeros(2, 3) + s;\n";

} // namespace

TEST_F(PiNodes, ConditionsGiveTheirFacts) {
  using V = std::vector<std::string>;
  // Strict comparisons exclude the end point: x < n bounds n from next(x) and x up to prev(n),
  // while n >= x uses the bare names. Sizes are whole numbers, so there a strict relation shifts
  // the limit by one instead: size(A, 2) > 2 becomes >= 2 + 1. The printed dimension counts from
  // zero, so size(A, 2) reads size1.
  struct {
    const char *stmt;
    // Compared as a whole, order included. An empty list demands that the program holds no pi
    // statement at all.
    V facts;
  } cases[] = {
      // The newest statement of one place stands first.
      {"if x < n, disp(1), end", {"if n in [next(x),inf]", "if x in [-inf,prev(n)]"}},
      {"if n >= x, disp(1), end", {"if n in [x,inf]", "if x in [-inf,n]"}},
      {"if x + 1 < n, disp(1), end", {"if n in [next(Comp(add)(x,1)),inf]"}},
      {"if x == 3, disp(1), end", {"if x in 3"}},
      {"if x ~= 3, disp(1), end", {}},
      {"if a < b && c > 0, disp(1), end",
       {"if c in [next(0),inf]", "if b in [next(a),inf]", "if a in [-inf,prev(b)]"}},
      {"if a < b || c > 0, disp(1), end", {}},
      // A disjunction written out gives nothing, even where both sides
      // say the same.
      {"if (a > 0 && x < n) || (b > 0 && x < n), disp(1), end", {}},
      {"if x < n || x < 5, disp(1), end", {}},
      {"if x <= 3 | c > 0, disp(1), end", {}},
      // & is expanded to a test of whether its left operand is one value:
      // both ways it bounds its operands, as && does.
      {"if x >= 1 & x <= n, disp(1), end",
       {"if n in [x,inf]", "if x in [-inf,n]", "if x in [1,inf]"}},
      {"while a < 3 & b > 0, a = a + 1; end",
       {"while b in [next(0),inf]", "while a in [-inf,prev(3)]"}},
      {"if ~(a < b), disp(1), end", {}},
      {"if rem(q, 4) == 0, disp(1), end", {"if q mod 4"}},
      {"if size(A, 1) <= n, disp(1), end", {"if A size0 <= n"}},
      {"if size(A, 2) > 2, disp(1), end", {"if A size1 >= Comp(add)(2,1)"}},
      {"if size(A, 1) < n, disp(1), end", {"if A size0 <= Comp(sub)(n,1)"}},
      // A failed condition tells the later branches nothing.
      {"if a > 0, disp(1), elseif b > 0, disp(2), else, disp(3), end",
       {"if a in [next(0),inf]", "if b in [next(0),inf]"}},
      {"while a < 3, a = a + 1; end", {"while a in [-inf,prev(3)]"}},
      {"assert(n <= 100); disp(n)", {"after n in [-inf,100]"}},
      {"zqv_assert_static(n <= 100)", {}},
      {"zqv_barrier_nopropagation(n, 'const'); disp(n)", {"after n PiNoPropagation"}},
      {"zqv_barrier_lowpriority(n); disp(n)", {"after n PiLowPriority"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.stmt);
    auto f = program(std::string(Head) + c.stmt + "\n");
    ASSERT_TRUE(f);
    EXPECT_EQ(facts(f), c.facts);
  }
}

// The pi pass derives bounds for both sides of n >= x, but must leave the comparison itself with n
// on the left and x on the right.
TEST_F(PiNodes, ConditionOfTheProgramStaysAsWritten) {
  auto f = program(std::string(Head) + "if n >= x, disp(1), end\n");
  ASSERT_TRUE(f);
  auto ifs = CVisitor_List<CIfStatement>(f.get(), Recursion_All).List;
  ASSERT_EQ(ifs.size(), 1u);
  auto cond = ifs.front()->CondBodies[0].getCond();
  // Follows first operands down through any wrapping operators until one with exactly two operands
  // appears, here the comparison. It yields null when it meets something that is no operator or
  // has no operands.
  std::function<const COperator *(const CExpression *)> compare =
      [&](const CExpression *e) -> const COperator * {
    auto *op = dynamic_cast<const COperator *>(e);
    if (!op || op->Child.empty())
      return nullptr;
    return op->Child.size() == 2 ? op : compare(op->Child[0].get());
  };
  auto *op = compare(cond->Cond.get());
  ASSERT_TRUE(op);
  EXPECT_EQ(text(op->Child[0].get()), "n");
  EXPECT_EQ(text(op->Child[1].get()), "x");
}

// With size(A, 1) <= n alone, the assertion is covered by its size pi. Adding x > 0 still gives
// one size pi, but that term refines no size, so the flag must stay off. A plain bound on n gives
// neither.
TEST_F(PiNodes, AssertionCoveredOnlyWhenEveryTermRefinesTheSize) {
  struct {
    const char *stmt;
    size_t sizes;
    bool covered;
  } cases[] = {
      {"assert(size(A, 1) <= n)", 1, true},
      {"assert(size(A, 1) <= n && x > 0)", 1, false},
      {"assert(n <= 100)", 0, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.stmt);
    auto f = program(std::string(Head) + c.stmt + "\n");
    ASSERT_TRUE(f);
    EXPECT_EQ(CVisitor_List<CPiSize>(f.get(), Recursion_All).List.size(), c.sizes);
    // The flag is gathered over all statements, so a single covered one anywhere turns the result
    // true, and a false expectation means none carries it.
    bool covered = false;
    for (auto &s : CVisitor_List<CStatement>(f.get(), Recursion_All).List)
      covered |= s->PiCovered;
    EXPECT_EQ(covered, c.covered);
  }
}

TEST_F(PiNodes, ClearMakesUndefinedValuesAndNoCode) {
  auto f = program("a = 1; b = 2; clear a b\na = 3; disp(a)\n");
  ASSERT_TRUE(f);
  auto clears = CVisitor_List<CClearStatement>(f.get(), Recursion_All).List;
  ASSERT_EQ(clears.size(), 1u);
  auto clear = clears.front();
  // Already set before blocks are cut, as program() stops ahead of that.
  EXPECT_TRUE(clear->Ignore);
  std::shared_ptr<CNode> n = f;
  // Each step needs the one before: blocks are cut first, then linked into the control flow graph,
  // and SSA construction places its phis on that graph.
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(f);
  CMakeSSA(std::cerr).processFunction(f);
  // Directly after the clear, b's phi first, each without operands.
  auto block = clear->getParent<CBlockBase>();
  // The block is looked up after the passes, since cutting blocks may move statements. The search
  // has no end check: it relies on the clear standing in the list of its own parent block.
  auto it = block->Statements.begin();
  while (it->get() != clear.get())
    ++it;
  std::vector<std::string> after;
  for (++it; it != block->Statements.end(); ++it) {
    auto *phi = dynamic_cast<CPhiStatement *>(it->get());
    // Stops at the first statement that is no phi, so only the unbroken run behind the clear
    // counts.
    if (!phi)
      break;
    EXPECT_TRUE(phi->Exp->Use.empty());
    after.push_back(phi->Exp->Def->getVar()->Name);
  }
  EXPECT_EQ(after, (std::vector<std::string>{"b", "a"}));
}

TEST_F(PiNodes, ClearAllNamesEveryLocalVariable) {
  struct {
    const char *program;
    std::vector<std::string> cleared;
    // Whether a variable called "all" is expected in the function's table. In the first two
    // programs the word is a keyword and must not create one; in the third it is assigned, so the
    // clear names just that variable and x is left alone.
    bool allIsVariable;
  } cases[] = {
      {"x = 1; y = 2; clear all\ndisp(1)\n", {"x", "y"}, false},
      {"x = 1; y = 2; clear variables\ndisp(1)\n", {"x", "y"}, false},
      // A variable of that name is one like any other.
      {"x = 1; all = 2; clear all\ndisp(x)\n", {"all"}, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.program);
    auto f = program(c.program);
    ASSERT_TRUE(f);
    auto clears = CVisitor_List<CClearStatement>(f.get(), Recursion_All).List;
    ASSERT_EQ(clears.size(), 1u);
    std::vector<std::string> names;
    for (auto &e : clears.front()->VarList)
      names.push_back(std::static_pointer_cast<CVariableRef>(e.ptr())->getVar()->Name);
    EXPECT_EQ(names, c.cleared);
    EXPECT_EQ(bool(f->Body->Variables->find("all")), c.allIsVariable);
    // The word "variables" is not assigned in any of the programs, so it must never show up as a
    // variable, even where clear uses it.
    EXPECT_FALSE(f->Body->Variables->find("variables"));
  }
}
