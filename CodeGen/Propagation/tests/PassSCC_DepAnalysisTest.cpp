#include "CodeGen/Propagation/PassSCC_DepAnalysis.h"

#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

using namespace SCC;
using namespace MatrixAST;
using flowtest::CTree;

namespace {

void construct(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
  CMakeSSA(std::cerr).processFunction(t.Fn);
}

std::shared_ptr<CAssignExpression> asg(const std::shared_ptr<CStatement> &s) {
  return std::static_pointer_cast<CAssignStatement>(s)->Exp;
}

struct Inserted {
  SPropagationState State;
  std::shared_ptr<CExpInfoContainer> Root = std::make_shared<CExpInfoContainer>(&State);
  void insert(CTree &t) {
    CNodeInserter ins(Root.get(), t.Fn);
    ins.InsertNodes(t.Fn, false, nullptr);
    ins.Finish();
  }
  std::optional<EDepType> dep(const CNode *from, const CNode *to) {
    return Root->hasDep(from, to, nullptr);
  }
};

} // namespace

TEST(SCCDepAnalysis, StraightLine) {
  // x = 1; y = x
  CTree t;
  auto x = t.var("x"), y = t.var("y");
  auto s1 = t.assign("s1", x, 1), s2 = t.assign("s2", y, t.use(x));
  t.body({s1, s2});
  construct(t);
  Inserted g;
  g.insert(t);

  auto a1 = asg(s1), a2 = asg(s2);
  // The constant is locked, its value the node itself.
  CExpInfo *one = g.Root->getExpInfo(a1->Right.get());
  EXPECT_EQ(one->Status, ENodeStatus::FinishLocked);
  EXPECT_EQ(one->LatticeVal.Const.get(), a1->Right.get());
  // A read is an input of its parent; a written node depends on its parent.
  EXPECT_EQ(g.dep(a1.get(), a1->Right.get()), EDepType::Child);
  EXPECT_EQ(g.dep(a1->Left.get(), a1.get()), EDepType::Child);
  EXPECT_FALSE(g.dep(a1.get(), a1->Left.get()));
  // The use reads the definition.
  EXPECT_EQ(g.dep(a2->Right.get(), a1->Left.get()), EDepType::Var);
  // Statements have records too; nothing is ready before its block is enabled.
  EXPECT_TRUE(g.Root->getStmtInfo(s2.get()));
  EXPECT_EQ(g.Root->getExpInfo(a2->Right.get())->Status, ENodeStatus::NotExecutable);
  EXPECT_TRUE(g.Root->hasFunc(*t.Fn));
}

TEST(SCCDepAnalysis, BranchesAndEdges) {
  // c = 1; if c, x = 2; end; y = x
  CTree t;
  auto c = t.var("c"), x = t.var("x"), y = t.var("y");
  auto sc = t.assign("c", c, 1), sx = t.assign("x", x, 2), sy = t.assign("y", y, t.use(x));
  auto ifs = t.ifStmt("If", t.use(c), t.block({sx}));
  t.body({sc, ifs, sy});
  construct(t);
  Inserted g;
  g.insert(t);

  CVisitor_List<CCtrlFlowEdge> edges(t.Fn.get(), Recursion_All);
  ASSERT_FALSE(edges.List.empty());
  int conditional = 0;
  for (auto &e : edges.List) {
    auto from = e->From.lock(), to = e->To.lock();
    EXPECT_EQ(g.dep(e.get(), from.get()), EDepType::CtrlFlow);
    EXPECT_EQ(g.dep(to.get(), e.get()), EDepType::CtrlFlow);
    EXPECT_EQ(g.Root->getExecInfo(e.get())->Priority, ENodePriority::CtrlFlowEdge);
    if (e->Types.contains(CCtrlFlowEdge::EdgeType_TruePath) ||
        e->Types.contains(CCtrlFlowEdge::EdgeType_FalsePath)) {
      ++conditional;
      EXPECT_EQ(g.dep(e.get(), e->getCond()->Cond.get()), EDepType::CtrlFlow);
    }
  }
  EXPECT_GT(conditional, 0);
  // The join's phi reads both definitions of x.
  CVisitor_List<CPhiExpression> phis(t.Fn.get(), Recursion_All);
  bool found = false;
  for (auto &p : phis.List)
    if (p->Def && p->Def->getVar() == x) {
      found = true;
      for (auto &u : p->Use)
        if (u->getSSADef())
          EXPECT_EQ(g.dep(u.get(), u->getSSADef().get()), EDepType::Var);
    }
  EXPECT_TRUE(found);
}

TEST(SCCDepAnalysis, DelayedEdges) {
  CTree t;
  auto x = t.var("x");
  auto s1 = t.assign("s1", x, 1);
  t.body({s1});
  construct(t);
  SPropagationState state;
  CExpInfoContainer root(&state);
  CNodeInserter ins(&root, t.Fn);
  ins.InsertNodes(t.Fn, false, nullptr);
  auto a = asg(s1);
  ins.DepAnalysis->insertDepDelayed(a->Left.get(), a->Right.get(), EDepType::Var);
  ins.DepAnalysis->insertDepDelayed(a->Left.get(), a->Right.get(), EDepType::Var);
  EXPECT_DEATH(ins.DepAnalysis->insertDepDelayed(nullptr, a.get(), EDepType::Var),
               "def != nullptr && use != nullptr");
  ins.Finish();
  EXPECT_EQ(root.hasDep(a->Left.get(), a->Right.get(), nullptr), EDepType::Var);

  CNodeInserter again(&root, t.Fn);
  again.DepAnalysis->insertDepDelayed(a->Left.get(), a->Right.get(), EDepType::Child);
  EXPECT_DEATH(again.Finish(), "\\*Type == Dep.Type");
  again.DepAnalysis.reset();
  EXPECT_DEATH(
      {
        CNodeInserter unfinished(&root, t.Fn);
        (void)unfinished;
      },
      "!DepAnalysis");
}

TEST(SCCDepAnalysis, PreExecutedLoopGetsItsFirstIteration) {
  // c = 1; while c, c = 0; end  -- marked for pre-execution, limit "5 loops", unroll
  CTree t;
  auto c = t.var("c");
  auto c0 = t.assign("c0", c, 1), c1 = t.assign("c1", c, 0);
  auto w = t.whileStmt("W", t.use(c), t.block({c1}));
  t.body({c0, w});
  auto mark = make_node<CFuncCallSpecial>(CPos(), "zqv_scc_preexecute", ESpecialFuncType(49),
                                          SideEffects_Unknown);
  mark->Attributes["limit"] = " 5 loops";
  mark->Attributes["unroll"] = "";
  w->Annotations.push_back(std::static_pointer_cast<CExpression>(mark));
  construct(t);
  Inserted g;
  g.insert(t);

  CStmtInfo *loop = g.Root->getStmtInfo(w.get());
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->preExecution().Status, EPreExecutionStatus::Top);
  EXPECT_EQ(loop->preExecution().Limit, 5);
  EXPECT_TRUE(loop->preExecution().Unroll);
  ASSERT_EQ(loop->preExecution().Iteration.size(), 1u);
  auto it0 = loop->getPreExecution(0).Container.lock();
  ASSERT_TRUE(it0);
  EXPECT_EQ(g.Root->SubContainers.size(), 1u);
  EXPECT_EQ(it0->formatIterationPath(), "Iteration 0 => ");
  // The body is in both the loop's container and the iteration.
  auto a1 = asg(c1);
  EXPECT_TRUE(g.Root->hasNodeInfo(a1.get()));
  EXPECT_TRUE(it0->hasNodeInfo(a1.get()));
  // The loop waits for the iteration's condition.
  auto cond = w->getCond();
  ASSERT_TRUE(cond);
  EXPECT_EQ(loop->Dep.count(it0->getNodeInfo(cond->Cond.get()).get()), 1u);
  // Walked inside the iteration, the back edge does not lead back to the loop head:
  // only the walk in the loop's own container asks for that edge.
  CVisitor_List<CCtrlFlowEdge> edges(t.Fn.get(), Recursion_All);
  int backEdges = 0;
  for (auto &e : edges.List)
    if (e->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack) && it0->hasNodeInfo(e.get())) {
      ++backEdges;
      auto to = e->To.lock();
      EXPECT_EQ(g.dep(to.get(), e.get()), EDepType::CtrlFlow);
      EXPECT_EQ(it0->getNodeInfo(e.get())->Dep.count(it0->getNodeInfo(e->From.lock().get()).get()),
                1u);
      SPropagationState state;
      CExpInfoContainer root(&state);
      CNodeInserter walk(&root, t.Fn);
      walk.InsertNodes(t.Fn, false, nullptr);
      int asked = 0;
      for (auto &d : walk.DepAnalysis->Delayed)
        asked += d.Node == to.get() && d.DepNode == e.get();
      EXPECT_EQ(asked, 1);
      walk.Finish();
    }
  EXPECT_EQ(backEdges, 1);
}

TEST(SCCDepAnalysis, PhiInputsPerIteration) {
  // c = 1; while c, c = 0; end  -- pre-executed; the head's phi joins entry and back edge
  CTree t;
  auto c = t.var("c");
  auto c0 = t.assign("c0", c, 1), c1 = t.assign("c1", c, 0);
  auto w = t.whileStmt("W", t.use(c), t.block({c1}));
  t.body({c0, w});
  auto mark = make_node<CFuncCallSpecial>(CPos(), "zqv_scc_preexecute", ESpecialFuncType(49),
                                          SideEffects_Unknown);
  w->Annotations.push_back(std::static_pointer_cast<CExpression>(mark));
  construct(t);
  Inserted g;
  g.insert(t);
  CStmtInfo *loop = g.Root->getStmtInfo(w.get());
  EXPECT_EQ(loop->preExecution().Limit, 100);
  EXPECT_FALSE(loop->preExecution().Unroll);

  std::shared_ptr<CPhiExpression> phi;
  CVisitor_List<CPhiExpression> phis(w.get(), Recursion_All);
  for (auto &p : phis.List)
    if (p->Def && p->Def->getVar() == c && p->Use.size() == 2)
      phi = p;
  ASSERT_TRUE(phi);
  size_t entry = phi->UseEdge[0].lock()->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack) ? 1 : 0;
  size_t back = 1 - entry;

  auto it0 = loop->getPreExecution(0).Container.lock();
  auto in0 = it0->getPhiExpUse(phi, true);
  ASSERT_EQ(in0.size(), 1u);
  EXPECT_EQ(in0[0]->Node.get(), phi->Use[entry].get());
  // The iteration's phi reads just that input.
  EXPECT_EQ(it0->getNodeInfo(phi.get())->Dep.size(), 1u);

  // A second iteration, filled as the engine does it.
  auto &info1 = g.Root->insertPreExecution_Step1({w, 1});
  auto it1 = info1.Container.lock();
  CNodeInserter ins(it1.get(), t.Fn);
  ins.InsertNodes(w, true, nullptr);
  ins.Finish();
  auto in1 = it1->getPhiExpUse(phi, true);
  ASSERT_EQ(in1.size(), 1u);
  EXPECT_EQ(in1[0]->Node.get(), phi->Use[back].get());
  EXPECT_EQ(in1[0]->Container, it0.get());
  EXPECT_EQ(g.Root->getSubContainerRecursive(),
            (std::vector<CExpInfoContainer *>{it0.get(), it1.get()}));

  // In the loop's own container both count, until an edge is found not executable.
  EXPECT_EQ(g.Root->getPhiExpUse(phi, true).size(), 2u);
  EXPECT_TRUE(g.Root->getPhiExpUse(phi, false).empty());
  CNodeInfo *phiRecord = g.Root->getNodeInfo(phi.get()).get();
  for (auto &edge : phi->UseEdge)
    EXPECT_EQ(phiRecord->Dep.at(g.Root->getNodeInfo(edge.lock().get()).get()), EDepType::CtrlFlow);
}

TEST(SCCDepAnalysis, LimitTextsThatAreNoCountKeepTheDefault) {
  for (auto [text, limit] :
       std::vector<std::pair<std::string, int64_t>>{{"7", 7},
                                                    {"  12 more", 12},
                                                    {"2147483647", 2147483647},
                                                    {"0", 0},
                                                    // Past the int range, negative or no number at
                                                    // all: the run goes on with the default.
                                                    {"2147483648", 100},
                                                    {"99999999999999999999", 100},
                                                    {"-3", 100},
                                                    {"abc", 100},
                                                    {"", 100}}) {
    SCOPED_TRACE("'" + text + "'");
    CTree t;
    auto c = t.var("c");
    auto c0 = t.assign("c0", c, 1), c1 = t.assign("c1", c, 0);
    auto w = t.whileStmt("W", t.use(c), t.block({c1}));
    t.body({c0, w});
    auto mark = make_node<CFuncCallSpecial>(CPos(), "zqv_scc_preexecute", ESpecialFuncType(49),
                                            SideEffects_Unknown);
    mark->Attributes["limit"] = text;
    w->Annotations.push_back(std::static_pointer_cast<CExpression>(mark));
    construct(t);
    Inserted g;
    g.insert(t);
    CStmtInfo *loop = g.Root->getStmtInfo(w.get());
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->preExecution().Limit, limit);
    EXPECT_EQ(loop->preExecution().Status, EPreExecutionStatus::Top);
  }
}

TEST(SCCDepAnalysis, SubtreesInsertedAloneLinkToTheirParentsRecords) {
  // x = 1; y = x; z = y: the two reads lose their records, as a rewritten
  // operand does, and come back in one job, each started below a parent
  // that the job does not visit.
  CTree t;
  auto x = t.var("x"), y = t.var("y"), z = t.var("z");
  auto s1 = t.assign("s1", x, 1), s2 = t.assign("s2", y, t.use(x)),
       s3 = t.assign("s3", z, t.use(y));
  t.body({s1, s2, s3});
  construct(t);
  Inserted g;
  g.insert(t);
  auto a1 = asg(s1), a2 = asg(s2), a3 = asg(s3);
  g.Root->remove(a2->Right.get());
  g.Root->remove(a3->Right.get());
  ASSERT_FALSE(g.dep(a2.get(), a1->Left.get()));

  CNodeInserter again(g.Root.get(), t.Fn);
  for (auto &a : {a2, a3})
    again.InsertNodes(a->Right.ptr(), false, a->findParent<CBasicBlock>().get());
  again.Finish();
  EXPECT_EQ(g.dep(a2.get(), a2->Right.get()), EDepType::Child);
  EXPECT_EQ(g.dep(a3.get(), a3->Right.get()), EDepType::Child);
  EXPECT_EQ(g.dep(a2->Right.get(), a1->Left.get()), EDepType::Var);
  EXPECT_EQ(g.dep(a3->Right.get(), a2->Left.get()), EDepType::Var);
  // Nothing links to the parent of the other read.
  EXPECT_FALSE(g.dep(a2.get(), a3->Right.get()));
  EXPECT_FALSE(g.dep(a3.get(), a2->Right.get()));
}
