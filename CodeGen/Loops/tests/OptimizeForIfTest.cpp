// Loops split at the counter values their ifs test: which conditions give a
// split value, and the two loops a split leaves.
#include <gtest/gtest.h>

#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Loops/Visitor_OptimizeForIf.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

// Signed unless asked otherwise. The fixture's variables and constants are 32 bits wide; 64 and 8
// serve only as cast targets in the table of conditions.
CDataType cInt(int bits, bool isUnsigned = false) {
  auto dt = CDataType().set(CDataType::DataType_Int, bits, isUnsigned, false, -1);
  dt.CLanguage = true;
  return dt;
}

// Each test gets a new function F with the counter i and the scalars n and x. A test builds a loop
// over i, fills its body with ifs, runs the visitor, and then reads the resulting loops back from
// the function, because a split changes the statement list that held the loop.
class OptimizeForIf : public ::testing::Test {
protected:
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos::create("f.m"));
  // F has to be declared before I, N and X: members are initialised in declaration order, and
  // scalar() inserts each variable into F's body.
  std::shared_ptr<CVariable> I = scalar("i", cInt(32));
  std::shared_ptr<CVariable> N = scalar("n", cInt(32));
  std::shared_ptr<CVariable> X = scalar("x", cInt(32));

  void SetUp() override {
    F->getOptionsRef(SOptions());
    // The counter is static and so outlives a test. Without this reset, the expected counts of 1
    // and 0 would depend on which tests ran earlier in the process.
    CVisitor_OptimizeForIf::DebugCount = 0;
  }

  std::shared_ptr<CVariable> scalar(const std::string &name, const CDataType &dt) {
    auto v = F->Body->Variables->insert(CPos(), name);
    v->getDT() = dt;
    v->Scalar = true;
    v->Fixed = true;
    v->getSize().setType(CSize::SizeType_Scalar);
    return v;
  }
  // Gives a new node on each call, so no two conditions share one. Type and scalar size are filled
  // in by hand, the type taken from the variable as it stands at the call.
  static std::shared_ptr<CExpression> ref(const std::shared_ptr<CVariable> &v) {
    auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
    r->getDT() = v->getDT();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  static std::shared_ptr<CExpression> k(int64_t n) { return make_const(CPos(), n, cInt(32)); }
  // Operands are passed on in the order given. The "4 > i" row relies on this, since its point is
  // a constant on the left.
  static std::shared_ptr<CExpression> op(SO::CBinaryOp *o, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b) {
    return makeop_scalar_binary_noopt(CPos(), o, a, b);
  }
  // The end is exclusive: loop(1, 11, 2) runs 1, 3, 5, 7, 9. The loop goes directly into the
  // function's body, which is where loops() looks.
  std::shared_ptr<CCRangeLoop> loop(int64_t b, int64_t e, int64_t inc = 1) {
    auto l = make_node<CCRangeLoop>(CPos(), I, k(b), k(e), k(inc));
    F->Body->Statements.push_back(l);
    return l;
  }
  // if (cond) x = 1; else x = 2;
  std::shared_ptr<CIfStatement> addIf(const std::shared_ptr<CBlock> &body,
                                      std::shared_ptr<CExpression> cond, bool withElse = true) {
    auto s = make_node<CIfStatement>(CPos());
    auto then = make_node<CBlock>(CPos());
    then->Statements.push_back(make_assignstatement(CPos(), X, k(1)));
    s->AddIf(CPos(), cond, then);
    if (withElse) {
      auto other = make_node<CBlock>(CPos());
      other->Statements.push_back(make_assignstatement(CPos(), X, k(2)));
      s->AddElse(CPos(), other);
    }
    body->Statements.push_back(s);
    return s;
  }
  // Gives an empty optional for a missing constant, so that comparing with a number fails the
  // expectation instead of dereferencing null.
  static std::optional<int64_t> constOf(const std::shared_ptr<CExpression> &e) {
    auto c = get_constant(e);
    if (!c)
      return std::nullopt;
    return c->getInt64();
  }
  // Looks only at the top level of the function's body, in statement order. A loop nested under an
  // if is not found here, and the list must be fetched again after a split.
  std::vector<std::shared_ptr<CCRangeLoop>> loops() const {
    std::vector<std::shared_ptr<CCRangeLoop>> r;
    for (auto &s : F->Body->Statements)
      if (auto l = dyn_pointer_cast<CCRangeLoop>(s.ptr()))
        r.push_back(l);
    return r;
  }
};

// The split value is the first counter value on the far side of the cut, so "i <= 4" gives 5.
// negate tells the side: false when the condition can hold only below the cut, as for "i < 4",
// true when it holds from the cut on, as for "i > 4".
TEST_F(OptimizeForIf, RecognisesComparisonsOfTheCounterWithAnInvariant) {
  struct Case {
    const char *name;
    std::function<std::shared_ptr<CExpression>()> cond;
    std::optional<int64_t> split; // none: not recognised
    bool negate;
  };
  // The begin of 0 matters to the equality rows. "i == 0" holds only in the first iteration, so
  // one cut at 1 separates it; "i == 3" holds in the middle of the range, where one cut would not
  // be enough.
  auto l = loop(0, 10);
  const std::vector<Case> cases = {
      {"i < 4", [&] { return op(SO::Less, ref(I), k(4)); }, 4, false},
      {"i <= 4", [&] { return op(SO::LessEqual, ref(I), k(4)); }, 5, false},
      {"i > 4", [&] { return op(SO::Greater, ref(I), k(4)); }, 5, true},
      {"i >= 5", [&] { return op(SO::GreaterEqual, ref(I), k(5)); }, 5, true},
      {"i == 0 at begin 0", [&] { return op(SO::Equal, ref(I), k(0)); }, 1, false},
      {"i == 3", [&] { return op(SO::Equal, ref(I), k(3)); }, std::nullopt, false},
      {"i != 3", [&] { return op(SO::NotEqual, ref(I), k(3)); }, std::nullopt, false},
      {"4 > i", [&] { return op(SO::Greater, k(4), ref(I)); }, std::nullopt, false},
      {"x < 4", [&] { return op(SO::Less, ref(X), k(4)); }, std::nullopt, false},
      {"i < 4 && x > 0",
       [&] {
         // From 4 on the conjunction is false whatever x holds, so the cut decides the upper part.
         // Below 4 the test of x still matters.
         return op(SO::LogicalAndSC, op(SO::Less, ref(I), k(4)), op(SO::Greater, ref(X), k(0)));
       },
       4, false},
      {"x > 0 && i < 4",
       [&] {
         return op(SO::LogicalAndSC, op(SO::Greater, ref(X), k(0)), op(SO::Less, ref(I), k(4)));
       },
       4, false},
      {"i > 4 && x > 0",
       [&] {
         // Here the part known without x is the lower one: the conjunction is false for 0 to 4 and
         // open from 5 on. No split is expected for this shape.
         return op(SO::LogicalAndSC, op(SO::Greater, ref(I), k(4)), op(SO::Greater, ref(X), k(0)));
       },
       std::nullopt, false},
      {"i > 4 || x > 0",
       [&] {
         // The mirror of the "i < 4" conjunction: from 5 on the disjunction is true whatever x
         // holds, so the upper part is decided again.
         return op(SO::LogicalOrSC, op(SO::Greater, ref(I), k(4)), op(SO::Greater, ref(X), k(0)));
       },
       5, true},
      {"(int64)i < 4",
       [&] { return op(SO::Less, makeop_typecast(ref(I), cInt(64), SO::ECastRound(0)), k(4)); }, 4,
       false},
      // A narrowing cast wraps: the comparison is no longer monotonic.
      {"(int8)i < 4",
       [&] { return op(SO::Less, makeop_typecast(ref(I), cInt(8), SO::ECastRound(0)), k(4)); },
       std::nullopt, false},
  };
  CVisitor_OptimizeForIf v(F);
  for (auto &c : cases) {
    auto r = v.checkIfCondExp(c.cond(), l);
    // Presence is compared first, so the reads through r below happen only when both sides have a
    // value. Rows without a split leave negate unchecked.
    ASSERT_EQ(r.has_value(), c.split.has_value()) << c.name;
    if (!r)
      continue;
    EXPECT_EQ(constOf(r->SplitExp), c.split) << c.name;
    EXPECT_EQ(r->negate, c.negate) << c.name;
  }
}

TEST_F(OptimizeForIf, OrdersSplitValuesAndGivesUpOnUnrelatedSymbols) {
  auto l = loop(0, 10);
  CVisitor_OptimizeForIf v(F);
  {
    auto body = make_node<CBlock>(CPos());
    // The larger value comes first in the body, so the result shows ordering by value and not by
    // statement position.
    addIf(body, op(SO::Less, ref(I), k(8)));
    addIf(body, op(SO::Less, ref(I), k(4)));
    // eq receives the ifs at the smallest split value, the next cut to make; later receives those
    // with greater values.
    CVisitor_OptimizeForIf::if_list eq, later;
    EXPECT_TRUE(v.findSplittingIf(body, l, eq, later));
    ASSERT_EQ(eq.size(), 1u);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(constOf(eq[0].SplitExp), 4);
    EXPECT_EQ(constOf(later[0].SplitExp), 8);
  }
  {
    auto body = make_node<CBlock>(CPos());
    // Nothing relates n to x at compile time, so neither can be called the smaller split value and
    // the search returns false.
    addIf(body, op(SO::Less, ref(I), ref(N)));
    addIf(body, op(SO::Less, ref(I), ref(X)));
    CVisitor_OptimizeForIf::if_list eq, later;
    EXPECT_FALSE(v.findSplittingIf(body, l, eq, later));
  }
}

TEST_F(OptimizeForIf, SplitsTheLoopAtTheValueAndDecidesTheIfs) {
  auto l = loop(0, 10);
  addIf(l->getBody(), op(SO::Less, ref(I), k(4)));
  CVisitor_OptimizeForIf v(F);
  ASSERT_TRUE(v.tryLoopSplitting(l));
  auto ls = loops();
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(constOf(ls[0]->getBegin()), 0);
  EXPECT_EQ(constOf(ls[0]->getEnd()), 4);
  EXPECT_EQ(constOf(ls[1]->getBegin()), 4);
  EXPECT_EQ(constOf(ls[1]->getEnd()), 10);
  for (auto &x : ls) {
    // One statement remains in each body, and it is no longer an if: below 4 the condition is
    // always true, from 4 on always false.
    EXPECT_EQ(x->getBody()->Statements.size(), 1u);
    EXPECT_FALSE(dyn_cast<CIfStatement>(x->getBody()->Statements.front().get()));
  }
  EXPECT_EQ(CVisitor_OptimizeForIf::DebugCount, 1);
}

TEST_F(OptimizeForIf, TheLaterLoopStartsOnTheStride) {
  // 1, 3, 5, ... cut at 6: the later loop runs 7, 9, not 6, 8.
  auto l = loop(1, 11, 2);
  addIf(l->getBody(), op(SO::Less, ref(I), k(6)));
  CVisitor_OptimizeForIf v(F);
  ASSERT_TRUE(v.tryLoopSplitting(l));
  auto ls = loops();
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(constOf(ls[0]->getEnd()), 6);
  // The later begin is the first value of the sequence not below the cut: (6 - 1) / 2 rounded up
  // is 3 steps, and 1 + 3 * 2 = 7.
  EXPECT_EQ(constOf(ls[1]->getBegin()), 7);
}

TEST_F(OptimizeForIf, LeavesDescendingAndRunTimeSteps) {
  // Counting down from 10, i < 5 holds in the last iterations rather than the first, so the two
  // halves would have to run in the opposite order.
  auto down = make_node<CCRangeLoop>(CPos(), I, k(10), k(0), k(-1));
  F->Body->Statements.push_back(down);
  addIf(down->getBody(), op(SO::Less, ref(I), k(5)));
  CVisitor_OptimizeForIf v(F);
  EXPECT_FALSE(v.tryLoopSplitting(down));
  // With n as the step, neither the direction nor the values the counter takes are known before
  // the program runs.
  auto run = make_node<CCRangeLoop>(CPos(), I, k(0), k(10), ref(N));
  F->Body->Statements.push_back(run);
  addIf(run->getBody(), op(SO::Less, ref(I), k(5)));
  EXPECT_FALSE(v.tryLoopSplitting(run));
  EXPECT_EQ(CVisitor_OptimizeForIf::DebugCount, 0);
}

TEST_F(OptimizeForIf, ASplitAtTheBeginLeavesOneLoop) {
  auto l = loop(0, 10);
  // No iteration has i < 0, so the part below the cut, 0 to 0, is empty. The call still reports
  // success, but one loop with the full range remains.
  addIf(l->getBody(), op(SO::Less, ref(I), k(0)));
  CVisitor_OptimizeForIf v(F);
  ASSERT_TRUE(v.tryLoopSplitting(l));
  auto ls = loops();
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(constOf(ls[0]->getBegin()), 0);
  EXPECT_EQ(constOf(ls[0]->getEnd()), 10);
}

// x = 3; if (n < 1) { for (i = 0; i < 10; i++) if (i < 4) x = 1; else x = 2; }
// A walk kept to the loops passes the assignment beside them by and still
// reaches the loop below the if.
TEST_F(OptimizeForIf, AWalkKeptToTheLoopsCutsALoopBelowAnIf) {
  F->Body->Statements.push_back(make_assignstatement(CPos(), X, k(3)));
  auto then = make_node<CBlock>(CPos());
  auto l = make_node<CCRangeLoop>(CPos(), I, k(0), k(10), k(1));
  then->Statements.push_back(l);
  addIf(l->getBody(), op(SO::Less, ref(I), k(4)));
  auto outer = make_node<CIfStatement>(CPos());
  outer->AddIf(CPos(), op(SO::Less, ref(N), k(1)), then);
  F->Body->Statements.push_back(outer);

  CVisitor_OptimizeForIf v(F);
  // The paths are collected from the finished tree and handed over before the walk starts, since
  // they decide which statements it enters.
  v.keepToLoops(CVisitor_OptimizeForIf::pathsTo(collectNodes<CCRangeLoop>(F.get())));
  std::shared_ptr<CFunction> slot = F;
  v.visit_any(slot, "Function");
  EXPECT_TRUE(v.Changed);
  // Collected from the then block because loops() would not see below the outer if.
  auto cut = collectNodes<CCRangeLoop>(then.get());
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(constOf(cut[0]->getEnd()), 4);
  EXPECT_EQ(constOf(cut[1]->getBegin()), 4);
  for (auto &x : cut)
    EXPECT_FALSE(dyn_cast<CIfStatement>(x->getBody()->Statements.front().get()));
}

// for (i = 0; i < 10; i++) { if (i <= 4) [fission] y = <then>; x = 1; }
struct SFissionLoop {
  std::shared_ptr<CCRangeLoop> Loop;
  std::shared_ptr<CIfStatement> If;
};

// Unlike a split, which divides the range, fission keeps the original loop at 0 to 10 and puts a
// copy holding only the marked if's work before it.
TEST_F(OptimizeForIf, FissionRunsTheMarkedIfInALoopOfItsOwn) {
  auto y = scalar("y", cInt(32));
  auto build = [&](std::shared_ptr<CExpression> then) {
    auto l = loop(0, 10);
    auto s = make_node<CIfStatement>(CPos());
    auto body = make_node<CBlock>(CPos());
    auto mark = make_node<CFuncCallSpecial>(CPos(), "Intern_ForIf_Fission", ESpecialFuncType(56),
                                            SideEffects_No);
    auto ms = make_node<CExpressionStatement>(CPos(), mark, false);
    ms->Ignore = true;
    body->Statements.push_back(ms);
    auto a = make_assignstatement(CPos(), y, then);
    a->SideEffects = SideEffects_No;
    body->Statements.push_back(a);
    s->AddIf(CPos(), op(SO::LessEqual, ref(I), k(4)), body);
    // The same mark node stands as an ignored statement in the then block and is referred to from
    // the if's annotations.
    s->Annotations.push_back(node_weak_ptr<CExpression>(mark));
    s->SideEffects = SideEffects_No;
    l->getBody()->Statements.push_back(s);
    auto x = make_assignstatement(CPos(), X, k(1));
    x->SideEffects = SideEffects_No;
    l->getBody()->Statements.push_back(x);
    return SFissionLoop{l, s};
  };
  {
    // y = i reads nothing that the rest of the body writes, so running all of its iterations first
    // changes no value.
    auto f = build(ref(I));
    CVisitor_OptimizeForIf v(F);
    ASSERT_TRUE(v.tryLoopSplitting(f.Loop));
    auto ls = loops();
    ASSERT_EQ(ls.size(), 2u);
    // The copy covers the iterations where the condition holds.
    EXPECT_EQ(constOf(ls[0]->getBegin()), 0);
    EXPECT_EQ(constOf(ls[0]->getEnd()), 5);
    EXPECT_EQ(constOf(ls[1]->getBegin()), 0);
    EXPECT_EQ(constOf(ls[1]->getEnd()), 10);
    // The copy needs no test because its end of 5 already expresses i <= 4, and the remaining loop
    // has lost the if altogether.
    CVisitor_List<CIfStatement> ifs(F->Body.get(), Recursion_All);
    EXPECT_TRUE(ifs.List.empty());
    CVisitor_List<CAssignStatement> first(ls[0].get(), Recursion_All);
    ASSERT_EQ(first.List.size(), 1u);
    // y is local to the loop: the copy writes its own y.
    EXPECT_EQ(
        dyn_cast<CVariableRef>(first.List.front()->Exp->Left.get())->getVar()->Name.rfind("y", 0),
        0u);
    CVisitor_List<CAssignStatement> rest(ls[1].get(), Recursion_All);
    ASSERT_EQ(rest.List.size(), 1u);
    EXPECT_EQ(dyn_cast<CVariableRef>(rest.List.front()->Exp->Left.get())->getVar(), X);
  }
  // Removes the loops of the first case, which loops() would otherwise count as well. The variable
  // y stays and is used again.
  F->Body->Statements.clear();
  {
    // The if reads x, which the rest of the body writes: no fission.
    auto f = build(ref(X));
    CVisitor_OptimizeForIf v(F);
    // In the original order, iteration 1 stores the 1 that iteration 0 put into x. With the if
    // moved into an earlier loop, y would get the value x had before either loop.
    EXPECT_FALSE(v.tryLoopSplitting(f.Loop));
    EXPECT_EQ(loops().size(), 1u);
  }
}

} // namespace
