// The optimiser's modes on a small SSA program: the second mode removes an
// unread assignment, a mode the pass does not know changes nothing.
#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Loops/PassOptimize.h"

using namespace MatrixAST;

namespace {

struct SUnit {
  SOptions Options;
  CCompileContext Ctx{Options, ZQV_STAGE_DIR};
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  flowtest::CTree T;
  std::shared_ptr<CStatement> Dead;

  SUnit() {
    TU->InstFunc->insertFunc(T.Fn);
    auto x = T.var("x");
    auto show =
        make_node<CFuncCallLibrary>(T.pos(), std::string("show"), CQTVPath(), SideEffects_Yes);
    Dead = T.assign("dead", T.var("d"), 2.0);
    T.body({T.assign("x", x, 1.0), Dead, make_node<CExpressionStatement>(T.pos(), show, false)});
    std::shared_ptr<CNode> n = T.Fn;
    CVisitor_BuildBB().visit(n, "");
    CPassBuildCFG().startFunction(T.Fn);
    CMakeSSA(std::cerr).processFunction(T.Fn);
  }
  size_t statements() const {
    CVisitor_List<CStatement> all(T.Fn.get(), Recursion_All);
    return all.List.size();
  }
  bool holdsDead() const {
    CVisitor_List<CStatement> all(T.Fn.get(), Recursion_All);
    for (auto &s : all.List)
      if (s == Dead)
        return true;
    return false;
  }
};

} // namespace

TEST(PassOptimize, UnknownModeChangesNothing) {
  for (int mode : {3, -1}) {
    SUnit u;
    const size_t before = u.statements();
    CPassOptimize(u.Ctx, mode).start(u.TU);
    EXPECT_EQ(u.statements(), before) << "mode " << mode;
    EXPECT_TRUE(u.holdsDead()) << "mode " << mode;
  }
}

TEST(PassOptimize, SecondModeRemovesDeadCodeUnlessSwitchedOff) {
  SUnit on;
  CPassOptimize(on.Ctx, 1).start(on.TU);
  EXPECT_FALSE(on.holdsDead());

  SUnit off;
  off.Options.OptimizeDCE = false;
  CPassOptimize(off.Ctx, 1).start(off.TU);
  EXPECT_TRUE(off.holdsDead());
}
