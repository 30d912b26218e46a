// Unrolling and fission of counted loops: the groups, the remainder and
// where fission stops.
#include <gtest/gtest.h>

#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Loops/PassLoopTrans.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

CDataType cSize() { return CDataType().setSizeType(); }

class PassLoopTrans : public ::testing::Test {
protected:
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos::create("f.m"));
  std::shared_ptr<CVariable> I = scalar("i");

  std::shared_ptr<CVariable> scalar(const std::string &name) {
    auto v = F->Body->Variables->insert(CPos(), name);
    v->getDT() = cSize();
    v->Scalar = true;
    v->Fixed = true;
    v->getSize().setType(CSize::SizeType_Scalar);
    return v;
  }
  static std::shared_ptr<CExpression> ref(const std::shared_ptr<CVariable> &v) {
    auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
    r->getDT() = v->getDT();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  static std::shared_ptr<CExpression> k(int64_t n) { return make_constsize(CPos(), n); }
  // Builds a loop from 0 up to but not including end, in steps of 1, and appends it to F, where
  // the transformations put their result.
  std::shared_ptr<CCRangeLoop> loop(std::shared_ptr<CExpression> end) {
    auto l = make_node<CCRangeLoop>(CPos(), I, k(0), end, k(1));
    F->Body->Statements.push_back(l);
    return l;
  }
  static void assign(const std::shared_ptr<CCRangeLoop> &l, const std::shared_ptr<CVariable> &to,
                     std::shared_ptr<CExpression> e) {
    auto s = make_assignstatement(CPos(), to, e);
    // No earlier pass runs on these hand-built trees, so the flag is set by hand.
    s->SideEffects = SideEffects_No;
    l->getBody()->Statements.push_back(s);
  }
  // A value that is not constant gives nullopt, which compares unequal to every number, so the
  // checks fail instead of reading a null constant.
  static std::optional<int64_t> constOf(const std::shared_ptr<CExpression> &e) {
    auto c = get_constant(e);
    if (!c)
      return std::nullopt;
    return c->getInt64();
  }
  // The counted loops directly in `b`, in order.
  static std::vector<std::shared_ptr<CCRangeLoop>> loopsIn(const std::shared_ptr<CBlockBase> &b) {
    std::vector<std::shared_ptr<CCRangeLoop>> r;
    for (auto &s : b->Statements)
      if (auto l = dyn_pointer_cast<CCRangeLoop>(s.ptr()))
        r.push_back(l);
    return r;
  }
  // The cast gives null when the single statement is a bare loop, so a result also shows that the
  // transformation wrapped its loops in a block.
  std::shared_ptr<CBlock> onlyBlock() const {
    EXPECT_EQ(F->Body->Statements.size(), 1u);
    return dyn_pointer_cast<CBlock>(F->Body->Statements.front().ptr());
  }
};

// The number of body copies in the group an unrolled loop runs.
size_t copies(const std::shared_ptr<CCRangeLoop> &l) {
  // Each unrolled copy of the body is a block of its own, while the plain body is a bare
  // assignment and counts as 0.
  size_t n = 0;
  for (auto &s : l->getBody()->Statements)
    n += dyn_cast<CBlock>(s.get()) ? 1 : 0;
  return n;
}

TEST_F(PassLoopTrans, UnrollsTenByFourIntoTwoGroupsAndARemainder) {
  auto x = scalar("x");
  auto l = loop(k(10));
  assign(l, x, ref(I));
  // Ten runs by a factor of 4 make 10 / 4 = 2 full groups for the values 0 to 7, and 10 - 8 = 2
  // runs are left for a second loop.
  ASSERT_TRUE(CPassLoopTrans::unrollLoop(l, 4, {}));
  auto wrap = onlyBlock();
  ASSERT_TRUE(wrap);
  auto ls = loopsIn(wrap);
  ASSERT_EQ(ls.size(), 2u);
  // The original loop node is changed in place and becomes the group loop; the remainder is a new
  // node behind it.
  EXPECT_EQ(ls[0], l);
  // Runs 0 and 4 with four copies each, then 8 and 9 with the body.
  EXPECT_EQ(constOf(l->getBegin()), 0);
  EXPECT_EQ(constOf(l->getIncrement()), 4);
  EXPECT_EQ(l->getConstIterationCount(), 2);
  EXPECT_EQ(copies(l), 4u);
  EXPECT_EQ(constOf(ls[1]->getBegin()), 8);
  EXPECT_EQ(constOf(ls[1]->getEnd()), 10);
  EXPECT_EQ(ls[1]->getConstIterationCount(), 2);
}

TEST_F(PassLoopTrans, ACountBelowTwiceTheFactorUnrollsCompletely) {
  auto x = scalar("x");
  auto l = loop(k(10));
  assign(l, x, ref(I));
  // With 10 < 2 * 6 there would be only one full group, so all ten runs are copied and the loop
  // body is run once.
  ASSERT_TRUE(CPassLoopTrans::unrollLoop(l, 6, {}));
  EXPECT_EQ(F->Body->Statements.front().ptr(), l); // no remainder, no block
  EXPECT_EQ(l->getConstIterationCount(), 1);
  EXPECT_EQ(copies(l), 10u);
}

TEST_F(PassLoopTrans, FactorsBelowTwoAndEmptyLoopsStayAsTheyAre) {
  auto x = scalar("x");
  // The three loops pile up in F, so each check looks at the loop's own body and not at the
  // function.
  for (int factor : {-1, 0, 1}) {
    auto l = loop(k(10));
    assign(l, x, ref(I));
    EXPECT_FALSE(CPassLoopTrans::unrollLoop(l, factor, {})) << factor;
    EXPECT_EQ(l->getBody()->Statements.size(), 1u) << factor;
  }
  auto empty = loop(k(0));
  assign(empty, x, ref(I));
  EXPECT_FALSE(CPassLoopTrans::unrollLoop(empty, 4, {}));
}

TEST_F(PassLoopTrans, ARunTimeCountNeverTakesTheGroupPastTheEnd) {
  // The group may run only while i + 3 < n: with n = 2 the end must not
  // wrap below zero into a huge size_t.
  auto n = scalar("n");
  auto x = scalar("x");
  auto l = loop(ref(n));
  assign(l, x, ref(I));
  // The count is not known here, so a remainder loop is needed whatever n turns out to be.
  ASSERT_TRUE(CPassLoopTrans::unrollLoop(l, 4, {}));
  auto ls = loopsIn(onlyBlock());
  ASSERT_EQ(ls.size(), 2u);
  // The remainder goes on from the counter's value.
  auto *b = dyn_cast<CVariableRef>(ls[1]->getBegin().get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getVar(), I);
  // end' = max(n, 3) - 3.
  auto *sub = dyn_cast<COperator>(l->getEnd().get());
  ASSERT_TRUE(sub);
  EXPECT_EQ(isop_scalar_binary(sub), SO::Sub);
  auto *mx = dyn_cast<COperator>(sub->Child[0].get());
  ASSERT_TRUE(mx);
  EXPECT_EQ(isop_scalar_binary(mx), SO::Max);
  EXPECT_EQ(constOf(mx->Child[1].ptr()), 3);
  EXPECT_EQ(constOf(sub->Child[1].ptr()), 3);
}

TEST_F(PassLoopTrans, FissionSplitsIndependentStatementsAndStopsAtADependence) {
  auto a = scalar("a");
  auto b = scalar("b");
  auto c = scalar("c");
  {
    auto l = loop(k(6));
    assign(l, a, ref(I));
    assign(l, b, ref(I));
    assign(l, c, ref(I));
    EXPECT_TRUE(CPassLoopTrans::fissionLoop(l));
    auto ls = loopsIn(onlyBlock());
    ASSERT_EQ(ls.size(), 3u);
    // The original node keeps the last statement, and the loops split off stand in front of it.
    EXPECT_EQ(ls[2], l);
    for (auto &x : ls)
      EXPECT_EQ(x->getBody()->Statements.size(), 1u);
  }
  // The second case reads the front of F's body, so the block of the first case has to go.
  F->Body->Statements.clear();
  {
    // b reads a: the two stay together.
    auto l = loop(k(6));
    assign(l, a, ref(I));
    assign(l, b, ref(a));
    // The result is true although nothing was split, so only the tree tells whether the loop was
    // divided.
    EXPECT_TRUE(CPassLoopTrans::fissionLoop(l));
    EXPECT_EQ(F->Body->Statements.front().ptr(), l);
    EXPECT_EQ(l->getBody()->Statements.size(), 2u);
  }
}

} // namespace
