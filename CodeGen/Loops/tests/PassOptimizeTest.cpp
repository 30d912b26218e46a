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
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Loops/PassOptimize.h"
#include "CodeGen/Loops/Visitor_Optimize_ForIterator.h"

using namespace MatrixAST;

namespace {

// A unit of one function, brought to SSA form once its body is set.
struct SUnitBase {
  SOptions Options;
  CCompileContext Ctx{Options, ZQV_STAGE_DIR};
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  flowtest::CTree T;

  SUnitBase() { TU->InstFunc->insertFunc(T.Fn); }
  void toSSA() {
    std::shared_ptr<CNode> n = T.Fn;
    CVisitor_BuildBB().visit(n, "");
    CPassBuildCFG().startFunction(T.Fn);
    CMakeSSA(std::cerr).processFunction(T.Fn);
  }
};

struct SUnit : SUnitBase {
  std::shared_ptr<CStatement> Dead;

  SUnit() {
    auto x = T.var("x");
    auto show =
        make_node<CFuncCallLibrary>(T.pos(), std::string("show"), CQTVPath(), SideEffects_Yes);
    Dead = T.assign("dead", T.var("d"), 2.0);
    T.body({T.assign("x", x, 1.0), Dead, make_node<CExpressionStatement>(T.pos(), show, false)});
    toSSA();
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

namespace {

// y = i before the loops, y = i and y = A(i) in a loop over i, y = j in a
// loop over j inside it, y = i after them; in SSA form.
struct SLoopUnit : SUnitBase {
  std::shared_ptr<CVariable> I = T.var("i"), J = T.var("j");

  SLoopUnit() {
    auto y = T.var("y"), r = T.var("r", false), a = T.var("a", false);
    auto access = make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_SubscriptAccess, T.use(a),
                                          std::vector<std::shared_ptr<CExpression>>{T.use(I)});
    auto inner = T.forStmt("G", J, T.use(r), T.block({T.assign("yj", y, T.use(J))}));
    auto outer = T.forStmt(
        "F", I, T.use(r), T.block({T.assign("yi", y, T.use(I)), T.assign("ya", y, access), inner}));
    // Each loop takes its value from a scalar: an iterator value cheap
    // enough to stand in for its reads.
    auto k = T.var("k");
    for (auto &loop : {inner, outer})
      loop->getAssign()->Exp->Right = T.use(k);
    T.body({T.assign("i0", I, 1.0), T.assign("k0", k, 2.0), T.assign("before", y, T.use(I)), outer,
            T.assign("after", y, T.use(I))});
    toSSA();
  }
  // The reads of i and j left, by the statement that holds them.
  std::string reads() const {
    std::string out;
    CVisitor_List<CVariableRef> refs(T.Fn.get(), Recursion_All);
    for (auto &r : refs.List) {
      if (r->getUseDef() != UseDef_Use || (r->getVar() != I && r->getVar() != J))
        continue;
      auto s = r->findParent<CStatement>();
      auto it = T.Names.find(s.get());
      out += (out.empty() ? "" : " ") + (it == T.Names.end() ? std::string("?") : it->second);
    }
    return out;
  }
};

} // namespace

// The first mode walks the loops alone when no statement asks for fusion:
// the reads it rewrites are those the walk of the whole unit rewrites.
TEST(PassOptimize, FirstModeRewritesIteratorReadsAsTheWholeWalk) {
  SLoopUnit whole;
  std::shared_ptr<CNode> root = whole.TU;
  CVisitor_Optimize_ForIterator().visit(root, "");
  SLoopUnit loops;
  const std::string before = loops.reads();
  CPassOptimize first(loops.Ctx, 0);
  first.start(loops.TU);
  // The reads in the loops, the subscript and the nested loop go; those
  // outside and the phis' operands stay.
  EXPECT_EQ(loops.reads(), whole.reads());
  EXPECT_EQ(before, "before yi ya yj ? ? after");
  EXPECT_EQ(loops.reads(), "before ? ? after");
  EXPECT_FALSE(first.leftTreeAlone());
  // A second run finds nothing left to rewrite, and says so.
  CPassOptimize second(loops.Ctx, 0);
  second.start(loops.TU);
  EXPECT_EQ(loops.reads(), "before ? ? after");
  EXPECT_TRUE(second.leftTreeAlone());
}
