#include "CodeGen/Propagation/PassSCC.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <tuple>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
using flowtest::CTree;
using ENodeStatus = CPassSCC::ENodeStatus;
using ELatticeStatus = CPassSCC::ELatticeStatus;

namespace {

struct Engine : SCCPassTest {

  // A lone block record, waiting on the worklist.
  std::shared_ptr<CBasicBlock> readyBlock(CTree &t, CPassSCC::ENodePriority priority) {
    auto bb = CBasicBlock::make_singlebb(make_constdbl(t.pos(), 1));
    auto *info = root().insertExec(t.Fn, nullptr, bb, priority);
    info->setStatus(ENodeStatus::Ready);
    return bb;
  }
};

void construct(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
  CMakeSSA(std::cerr).processFunction(t.Fn);
}

} // namespace

TEST_F(Engine, StaleFirstEntryIsDroppedAndTheRunGoesOn) {
  CTree t;
  auto live = readyBlock(t, CPassSCC::ENodePriority::BasicBlock);
  // Ahead of the live one by priority, but no context holds it any more.
  auto stale = readyBlock(t, CPassSCC::ENodePriority::CtrlFlowEdge);
  auto keep = root().getNodeInfo(stale.get());
  root().NodeInfo.erase(stale->Id);

  Pass->Run();
  EXPECT_EQ(Pass->getState().StatusList.size(ENodeStatus::Ready), 0u);
  EXPECT_EQ(root().getExecInfo(live.get())->Status, ENodeStatus::Finish);
  EXPECT_EQ(Pass->getStep(), 1u);
}

TEST_F(Engine, HundredthChangeEndsTheRun) {
  CTree t;
  auto bb = readyBlock(t, CPassSCC::ENodePriority::BasicBlock);
  root().getExecInfo(bb.get())->ChangeCount = 99;
  // 99 changes are still allowed.
  Pass->Run();
  EXPECT_EQ(root().getExecInfo(bb.get())->Status, ENodeStatus::Finish);
  root().getExecInfo(bb.get())->ChangeCount = 100;
  root().getExecInfo(bb.get())->setStatus(ENodeStatus::Ready);
  EXPECT_EXIT(Pass->Run(), ::testing::ExitedWithCode(1), "Error: Infinite loop in SCC");
}

TEST_F(Engine, ChangesAllowedGrowWithTheOperandsBelow) {
  // y = 1; x = a1 + a2 + ... + a8: the sum's root changes once per operand
  // below it in a round, on top of the changes any record may make.
  CTree t;
  auto y = t.var("y"), x = t.var("x");
  std::shared_ptr<CExpression> sum;
  for (int i = 1; i <= 8; ++i) {
    auto use = t.use(t.var("a" + std::to_string(i)));
    sum = sum ? std::shared_ptr<CExpression>(
                    MatrixOperators::makeop_comp_binary(t.pos(), ScalarOperators::Add, sum, use))
              : use;
  }
  auto sy = t.assign("y", y, 1), sx = t.assign("x", x, sum);
  t.body({sy, sx});
  construct(t);
  Pass->InsertFunc(&root(), t.Fn);
  Pass->Run();
  auto *one = root().getExpInfo(std::static_pointer_cast<CAssignStatement>(sy)->Exp.get());
  auto *root8 = root().getExpInfo(sum.get());
  ASSERT_TRUE(one && root8);
  auto again = [&](CPassSCC::CNodeInfo *r, int count) {
    r->ChangeCount = count;
    r->setStatus(ENodeStatus::Ready);
    Pass->Run();
  };
  // Below the root: the 8 uses and the 6 other additions.
  again(root8, 99 + 14);
  EXPECT_EQ(root8->Status, ENodeStatus::Finish);
  EXPECT_EQ(root8->ChangeCount, 99 + 14);
  const std::string sumLine = std::to_string(sx->Pos.Begin.Line);
  EXPECT_EXIT(again(root8, 99 + 15), ::testing::ExitedWithCode(1),
              "t\\.m\\(" + sumLine + ":[0-9-]*\\): Error: Infinite loop in SCC");
  // The constant's assignment has the constant below it only; the
  // diagnostic names the statement the record is stuck in.
  const std::string line = std::to_string(sy->Pos.Begin.Line);
  EXPECT_EXIT(again(one, 99 + 2), ::testing::ExitedWithCode(1),
              "t\\.m\\(" + line + ":[0-9-]*\\): Error: Infinite loop in SCC");
}

TEST_F(Engine, EdgesFollowTheirCondition) {
  // c = 1; if c, x = 2; end; y = x
  CTree t;
  auto c = t.var("c"), x = t.var("x"), y = t.var("y");
  auto cond = t.use(c);
  auto sc = t.assign("c", c, 1), sx = t.assign("x", x, 2), sy = t.assign("y", y, t.use(x));
  t.body({sc, t.ifStmt("If", cond, t.block({sx})), sy});
  construct(t);
  Pass->InsertFunc(&root(), t.Fn);

  std::shared_ptr<CCtrlFlowEdge> yes, no;
  CVisitor_List<CCtrlFlowEdge> edges(t.Fn.get(), Recursion_All);
  for (auto &e : edges.List) {
    if (e->Types.contains(CCtrlFlowEdge::EdgeType_TruePath))
      yes = e;
    if (e->Types.contains(CCtrlFlowEdge::EdgeType_FalsePath))
      no = e;
  }
  ASSERT_TRUE(yes && no);
  auto *ci = root().getExpInfo(yes->getCond()->Cond.get());
  ASSERT_TRUE(ci);

  struct SCase {
    CPassSCC::CLatticeVal Cond;
    ELatticeStatus Yes, No;
    double YesVal, NoVal;
  };
  const SCase cases[] = {
      {CPassSCC::CLatticeVal(ELatticeStatus::Top), ELatticeStatus::Top, ELatticeStatus::Top, 0, 0},
      {CPassSCC::CLatticeVal(make_constdbl(CPos(), 1)), ELatticeStatus::Const,
       ELatticeStatus::Const, 1, 0},
      {CPassSCC::CLatticeVal(make_constdbl(CPos(), 0)), ELatticeStatus::Const,
       ELatticeStatus::Const, 0, 1},
      {CPassSCC::CLatticeVal(ELatticeStatus::Bottom), ELatticeStatus::Bottom,
       ELatticeStatus::Bottom, 0, 0},
  };
  for (const SCase &k : cases) {
    ci->LatticeVal.set(k.Cond);
    for (auto &[edge, status, value] :
         {std::tuple{yes, k.Yes, k.YesVal}, std::tuple{no, k.No, k.NoVal}}) {
      auto *ei = root().getExecInfo(edge.get());
      ei->Exec.set(ELatticeStatus::Top);
      Pass->CalcEdge(*ei);
      EXPECT_EQ(ei->Exec.getStatus(), status);
      if (status == ELatticeStatus::Const) {
        EXPECT_EQ(get_constant(ei->Exec.Const)->getDouble(), value);
        EXPECT_EQ(ei->canExecute(), value != 0);
      }
    }
  }

  // The block behind the true edge: executable once its edge is, enabled once.
  auto target = yes->To.lock();
  auto *bi = root().getExecInfo(target.get());
  ci->LatticeVal.set(CPassSCC::CLatticeVal(make_constdbl(CPos(), 1)));
  auto *ye = root().getExecInfo(yes.get());
  ye->Exec.set(ELatticeStatus::Top);
  Pass->CalcEdge(*ye);
  EXPECT_FALSE(bi->Enabled);
  Pass->CalcBasicBlock(*bi);
  EXPECT_TRUE(bi->Enabled);
  EXPECT_TRUE(bi->canExecute());
  auto *assign = root().getExpInfo(std::static_pointer_cast<CAssignStatement>(sx)->Exp.get());
  EXPECT_EQ(assign->Status, ENodeStatus::Ready);
  // Nothing new when it is computed again.
  assign->setStatus(ENodeStatus::Finish);
  Pass->CalcBasicBlock(*bi);
  EXPECT_EQ(assign->Status, ENodeStatus::Finish);
}

TEST_F(Engine, RightOperandDecidedByTheLeftIsNotExecutable) {
  // x = l && (r + 1), for "&&" and "||" with a constant left operand.
  struct SCase {
    ScalarOperators::CBinaryOp *Op;
    double Left;
    bool RightRuns;
  };
  const SCase cases[] = {
      {ScalarOperators::LogicalAndSC, 0, false},
      {ScalarOperators::LogicalAndSC, 1, true},
      {ScalarOperators::LogicalOrSC, 1, false},
      {ScalarOperators::LogicalOrSC, 0, true},
  };
  for (const SCase &k : cases) {
    Pass->InitRun();
    CTree t;
    auto x = t.var("x"), l = t.var("l"), r = t.var("r");
    auto left = t.use(l), right = t.use(r);
    auto sum = MatrixOperators::makeop_scalar_binary_noopt(t.pos(), ScalarOperators::Add, right,
                                                           make_constdbl(t.pos(), 1));
    auto op = MatrixOperators::makeop_scalar_binary_noopt(t.pos(), k.Op, left, sum);
    op->getDT() = x->getDT();
    t.body({t.assign("l", l, k.Left), t.assign("r", r, 2), t.assign("x", x, op)});
    construct(t);
    Pass->InsertFunc(&root(), t.Fn);
    for (auto &info : root().NodeInfo)
      if (info->Status == ENodeStatus::NotExecutable)
        info->setStatus(ENodeStatus::Finish);
    root()
        .getExpInfo(left.get())
        ->LatticeVal.set(CPassSCC::CLatticeVal(make_constdbl(CPos(), k.Left)));

    Pass->UpdateExecutable();
    for (CExpression *e :
         {static_cast<CExpression *>(right.get()), static_cast<CExpression *>(sum.get())})
      EXPECT_EQ(root().getExpInfo(e)->Status == ENodeStatus::NotExecutable, !k.RightRuns)
          << k.Op->Name << " " << k.Left;
    EXPECT_NE(root().getExpInfo(op.get())->Status, ENodeStatus::NotExecutable);
    EXPECT_NE(root().getExpInfo(left.get())->Status, ENodeStatus::NotExecutable);
  }
}

TEST_F(Engine, RecordsWaitingOnTopInputsStayTop) {
  // y = 1; x = y; w = z; v = u with x and y of no declared class, z of one
  // and u kept from constant propagation: before the run, each record that
  // a computation may pass over must come out of a full one (a trace level
  // runs every rule) as it went in.
  CTree t;
  auto y = t.var("y"), x = t.var("x"), z = t.var("z"), w = t.var("w"), u = t.var("u"),
       v = t.var("v");
  for (auto &undeclared : {y, x, w, u, v})
    undeclared->getDT() = CDataType();
  u->NoPropagation.NoConstPropagation = true;
  auto sy = t.assign("y", y, 1), sx = t.assign("x", x, t.use(y)), sz = t.assign("z", z, 2),
       sw = t.assign("w", w, t.use(z)), su = t.assign("u", u, 3), sv = t.assign("v", v, t.use(u));
  t.body({sy, sx, sz, sw, su, sv});
  construct(t);
  // Shapes are the propagation's to find, and references read their data,
  // as after the parser.
  for (auto &e : CVisitor_List<CExpression>(t.Fn.get(), Recursion_All).List) {
    if (!is_constant(e.get(), true))
      e->getSize() = CSize();
    if (auto *ref = dyn_cast<CVariableRef>(e.get()))
      ref->Element = CVariableRef::Element_Data;
  }
  Pass->InsertFunc(&root(), t.Fn);

  auto parts = [](const std::shared_ptr<CStatement> &s) {
    auto *a = std::static_pointer_cast<CAssignStatement>(s)->Exp.get();
    return std::make_tuple(a, a->Left.get(), a->Right.get());
  };
  [[maybe_unused]] auto [ay, dy, cy] = parts(sy);
  auto [ax, dx, uy] = parts(sx);
  [[maybe_unused]] auto [aw, dw, uz] = parts(sw);
  [[maybe_unused]] auto [au, du, cu] = parts(su);
  const struct {
    CNode *Node;
    bool StaysTop;
  } cases[] = {
      // The constant is settled, so its assignment is not waiting.
      {ay, false},
      {dy, true},
      {ax, true},
      {uy, true},
      {dx, true},
      {aw, true},
      // A declared class is the use's type whatever its definition holds.
      {uz, false},
      // A definition kept from constant propagation has no value to wait for.
      {du, false},
  };
  for (const auto &c : cases) {
    auto *r = root().getExpInfo(c.Node);
    ASSERT_TRUE(r);
    EXPECT_EQ(CPassSCC::staysTop(*r), c.StaysTop) << c.Node->formatId();
  }

  Pass->getState().DebugLevel = 3;
  int passed = 0;
  for (auto &record : root().NodeInfo) {
    auto *r = SCC::record_cast<CPassSCC::CExpInfo>(record.get());
    if (!r || !CPassSCC::staysTop(*r))
      continue;
    std::ostringstream before, after;
    r->output(before);
    const int32_t ids = CNode::NextId;
    Pass->CalcExp(*r);
    r->output(after);
    EXPECT_EQ(before.str(), after.str()) << r->Node->formatId();
    // Nor a node made: node ids are part of the output.
    EXPECT_EQ(CNode::NextId, ids) << r->Node->formatId();
    ++passed;
  }
  EXPECT_GE(passed, 5);
}

TEST_F(Engine, ElementwiseOperatorsOnTopOperandsStayTop) {
  // a = 1; b = 2; s = a + b; c = a + 1 element by element, all of no
  // declared class. Before the run the sum reads two top operands, so it
  // waits as they do; the one with a constant operand has something to
  // compute.
  CTree t;
  auto a = t.var("a"), b = t.var("b"), s = t.var("s"), c = t.var("c");
  for (auto &undeclared : {a, b, s, c})
    undeclared->getDT() = CDataType();
  auto sum = MatrixOperators::makeop_comp_binary(t.pos(), ScalarOperators::Add, t.use(a), t.use(b));
  auto plusOne = MatrixOperators::makeop_comp_binary(t.pos(), ScalarOperators::Add, t.use(a),
                                                     make_constdbl(t.pos(), 1));
  t.body(
      {t.assign("a", a, 1), t.assign("b", b, 2), t.assign("s", s, sum), t.assign("c", c, plusOne)});
  construct(t);
  for (auto &e : CVisitor_List<CExpression>(t.Fn.get(), Recursion_All).List) {
    if (!is_constant(e.get(), true)) {
      e->getSize() = CSize();
      e->getDT() = CDataType();
    }
    if (auto *ref = dyn_cast<CVariableRef>(e.get()))
      ref->Element = CVariableRef::Element_Data;
  }
  Pass->InsertFunc(&root(), t.Fn);

  const struct {
    CNode *Node;
    bool StaysTop;
  } cases[] = {{sum.get(), true}, {plusOne.get(), false}};
  for (const auto &k : cases) {
    auto *r = root().getExpInfo(k.Node);
    ASSERT_TRUE(r);
    EXPECT_EQ(CPassSCC::staysTop(*r), k.StaysTop) << k.Node->formatId();
  }

  // The full computation of the sum changes nothing and makes no node.
  Pass->getState().DebugLevel = 3;
  auto *r = root().getExpInfo(sum.get());
  std::ostringstream before, after;
  r->output(before);
  const int32_t ids = CNode::NextId;
  Pass->CalcExp(*r);
  r->output(after);
  EXPECT_EQ(before.str(), after.str());
  EXPECT_EQ(CNode::NextId, ids);
}
