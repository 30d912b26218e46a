// Dead-code elimination on small SSA trees: what is unread goes, what has
// effects stays, and the internal checks stop a broken tree.
#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SUnit {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;

  SUnit() { TU->InstFunc->insertFunc(T.Fn); }

  // A run-time library call that prints its arguments.
  std::shared_ptr<CFuncCallLibrary> effect(std::vector<std::shared_ptr<CExpression>> args = {}) {
    auto c = make_node<CFuncCallLibrary>(T.pos(), std::string("show"), CQTVPath(), SideEffects_Yes);
    for (auto &a : args)
      c->addParamIn(a);
    return c;
  }
  std::shared_ptr<CStatement> stmt(std::shared_ptr<CExpression> e) {
    return make_node<CExpressionStatement>(T.pos(), e, false);
  }
  void run() {
    std::shared_ptr<CNode> n = T.Fn;
    CVisitor_BuildBB().visit(n, "");
    CPassBuildCFG().startFunction(T.Fn);
    CMakeSSA(std::cerr).processFunction(T.Fn);
    CPassOptimize_DeadCode_MarkSweep().start(TU);
  }
  bool holds(const std::shared_ptr<CStatement> &s) const {
    CVisitor_List<CStatement> all(T.Fn.get(), Recursion_All);
    for (auto &x : all.List)
      if (x == s)
        return true;
    return false;
  }
};

} // namespace

TEST(DeadCode, UnreadAssignmentGoesReadOneStays) {
  SUnit u;
  auto x = u.T.var("x"), y = u.T.var("y");
  auto dead = u.T.assign("dead", x, 1.0);
  auto live = u.T.assign("live", y, 2.0);
  auto show = u.stmt(u.effect({u.T.use(y)}));
  u.T.body({dead, live, show});
  u.run();
  EXPECT_FALSE(u.holds(dead));
  EXPECT_TRUE(u.holds(live));
  EXPECT_TRUE(u.holds(show));
}

TEST(DeadCode, UnreadValueOfAnEffectIsReducedToTheCall) {
  // x = show() + 1 with x unread: the addition goes, the call stays.
  SUnit u;
  auto x = u.T.var("x");
  auto call = u.effect();
  auto sum = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, call,
                                                         make_constdbl(CPos(), 1));
  auto as = u.T.assign("as", x, sum);
  // The same as a statement of its own.
  auto call2 = u.effect();
  auto es = u.stmt(MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, call2,
                                                               make_constdbl(CPos(), 1)));
  u.T.body({as, es});
  u.run();
  CVisitor_List<CExpressionStatement> left(u.T.Fn->Body.get(), Recursion_All);
  std::vector<CExpression *> exps;
  for (auto &s : left.List)
    exps.push_back(s->Exp.get());
  ASSERT_EQ(exps.size(), 2u);
  EXPECT_EQ(exps[0], call.get());
  EXPECT_EQ(exps[1], call2.get());
  CVisitor_List<CAssignStatement> assigns(u.T.Fn->Body.get(), Recursion_All);
  EXPECT_TRUE(assigns.List.empty());
}

TEST(DeadCode, IgnoredStatementStaysAndKeepsNothing) {
  SUnit u;
  auto x = u.T.var("x");
  auto def = u.T.assign("def", x, 1.0);
  auto pragma = u.stmt(u.effect({u.T.use(x)}));
  pragma->Ignore = true;
  u.T.body({def, pragma});
  u.run();
  EXPECT_FALSE(u.holds(def));
  EXPECT_TRUE(u.holds(pragma));
}

TEST(DeadCode, StatementsInsideAnExpressionAreSwept) {
  // show({d = 4; live = 5} -> live): the statement expression's unread
  // assignment goes, the one its value reads stays. The sweep must look
  // into expressions once one holds statements. No SSA form: the value
  // keeps what it reads through the statement expression's lattice.
  SUnit u;
  auto d = u.T.var("d"), live = u.T.var("live");
  auto dead = u.T.assign("dead", d, 4.0);
  auto kept = u.T.assign("kept", live, 5.0);
  auto lambda = make_node<CLambdaExpr>(u.T.pos(), u.T.use(live));
  lambda->Stmts->Statements.push_back(dead);
  lambda->Stmts->Statements.push_back(kept);
  auto show = u.stmt(u.effect({lambda}));
  u.T.body({show});
  CPassOptimize_DeadCode_MarkSweep().start(u.TU);
  EXPECT_TRUE(u.holds(show));
  EXPECT_FALSE(u.holds(dead));
}

TEST(DeadCode, RangeLoopKeepsItsPartsAroundAnEffect) {
  // for (i = 0; i < 3; i++) show(); on the C-level tree, i unread.
  SUnit u;
  auto i = u.T.var("i");
  auto show = u.stmt(u.effect());
  auto loop = u.T.rangeLoop("L", i, make_constdbl(CPos(), 0), make_constdbl(CPos(), 3), {show});
  auto dead = u.T.assign("dead", u.T.var("d"), 4.0);
  u.T.body({loop, dead});
  u.run();
  EXPECT_TRUE(u.holds(show));
  EXPECT_FALSE(u.holds(dead));
  EXPECT_TRUE(loop->getVarDef());
  EXPECT_TRUE(loop->getBegin());
  EXPECT_TRUE(loop->getEnd());
  EXPECT_TRUE(loop->getIncrement());
}

TEST(DeadCode, UsesDeepInSumsKeepTheirOwnDefinitions) {
  // live = y0 + ... + y19, shown; dead = z + 1 + ... + 1, unread. Every use
  // lies many levels below its statement's lattice.
  SUnit u;
  auto sum = [&](std::shared_ptr<CExpression> e, std::shared_ptr<CExpression> t) {
    return MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, e, t);
  };
  std::vector<std::shared_ptr<CStatement>> defs;
  std::shared_ptr<CExpression> live;
  for (int i = 0; i < 20; ++i) {
    auto y = u.T.var("y" + std::to_string(i));
    defs.push_back(u.T.assign("y", y, double(i)));
    live = live ? sum(live, u.T.use(y)) : std::shared_ptr<CExpression>(u.T.use(y));
  }
  auto z = u.T.var("z");
  auto zDef = u.T.assign("z", z, 5.0);
  std::shared_ptr<CExpression> dead = u.T.use(z);
  for (int i = 0; i < 20; ++i)
    dead = sum(dead, make_constdbl(CPos(), 1));
  auto s = u.T.var("s");
  auto liveAs = u.T.assign("live", s, live);
  auto show = u.stmt(u.effect({u.T.use(s)}));
  auto deadAs = u.T.assign("dead", u.T.var("t"), dead);
  for (auto &d : defs)
    u.T.Fn->Body->Statements.push_back(d);
  u.T.body({zDef, liveAs, show, deadAs});
  u.run();
  for (auto &d : defs)
    EXPECT_TRUE(u.holds(d));
  EXPECT_TRUE(u.holds(liveAs));
  EXPECT_TRUE(u.holds(show));
  EXPECT_FALSE(u.holds(deadAs));
  EXPECT_FALSE(u.holds(zDef));
}

TEST(DeadCodeDeathTest, InternalChecks) {
  // A reference outside every lattice that is no pseudo reference.
  EXPECT_DEATH(
      {
        SUnit u;
        auto x = u.T.var("x");
        auto clear = make_node<CClearStatement>(
            u.T.pos(), std::vector<std::shared_ptr<CExpression>>{u.T.use(x)});
        u.T.body({u.T.assign("def", x, 1.0), clear});
        u.run();
      },
      "Context.CurLattice");
  // Looking up a node of no lattice climbs to the root.
  EXPECT_DEATH(
      {
        CPassOptimize_DeadCode_MarkSweep ms;
        auto orphan = make_constdbl(CPos(), 1);
        ms.findLattice(orphan.get());
      },
      "findLattice");
}
