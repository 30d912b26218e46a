// Postdominance against the walk it replaces: for every pair of blocks of
// functions with branches, loops, a break and an early return.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/Propagation/BlockPostDominators.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Builds small functions as trees, splits them into basic blocks, links the blocks into a flow
// graph, and compares two answers to whether all paths from one block pass another: that of a
// CBlockPostDominators object and that of its static walk. The test supplies the trees, build
// turns each into a list of blocks, and expectAgreesWithWalk does the comparing. The blocks have
// to exist before the edges, so the block visitor runs first. The returned pointers own nothing,
// so the CTree must outlive them.
std::vector<CBasicBlock *> build(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
  CVisitor_List<CBasicBlock> all(t.Fn.get(), Recursion_All);
  std::vector<CBasicBlock *> blocks;
  for (auto &bb : all.List)
    blocks.push_back(bb.get());
  return blocks;
}

void expectAgreesWithWalk(CTree &t) {
  auto blocks = build(t);
  ASSERT_GT(blocks.size(), 3u);
  CBlockPostDominators dom(blocks);
  for (auto *from : blocks)
    for (auto *through : blocks) {
      ASSERT_TRUE(dom.contains(from) && dom.contains(through));
      // Both loops run over the same list, so a block paired with itself and both directions of
      // each pair are covered.
      EXPECT_EQ(dom.allPathsPass(from, through),
                CBlockPostDominators::allPathsPassByWalk(from, through))
          << t.label(from) << " -> " << t.label(through);
    }
}

} // namespace

TEST(BlockPostDominators, AgreesWithTheWalkOnEveryPair) {
  {
    SCOPED_TRACE("diamonds in sequence, one branch returns");
    CTree t;
    auto c = t.var("c"), x = t.var("x");
    t.body({t.assign("c", c, 1),
            t.ifStmt("i1", t.use(c), t.block({t.assign("a", x, 1)}), t.block({t.ret("r")})),
            t.ifStmt("i2", t.use(c), t.block({t.assign("b", x, 2)}), t.block({t.call("e")})),
            t.assign("z", x, 3)});
    expectAgreesWithWalk(t);
  }
  {
    SCOPED_TRACE("a loop with a branch that breaks out");
    CTree t;
    auto c = t.var("c"), x = t.var("x");
    // The loop is made with an empty body and filled afterwards, because the break needs the loop
    // it leaves as an argument.
    auto loop = t.whileStmt("w", t.use(c), t.block({}));
    auto &body = std::static_pointer_cast<CBlock>(loop->Body.ptr())->Statements;
    body.push_back(t.assign("a", x, 1));
    body.push_back(t.ifStmt("i", t.use(c), t.block({t.jump<CBreakStatement>("brk", loop)})));
    body.push_back(t.assign("b", x, 2));
    t.body({t.assign("c", c, 1), loop, t.assign("z", x, 3)});
    expectAgreesWithWalk(t);
  }
}
