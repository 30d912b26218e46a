// Back-propagation of pi facts: what moves into a target, and how far up a
// fact travels from a use to its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
using flowtest::CTree;
using ENodeStatus = CPassSCC::ENodeStatus;
using ELatticeStatus = CPassSCC::ELatticeStatus;

namespace {

// Feeds hand-made records to CalcBack, which moves what a pi fact knows into a target record, and
// reads the target afterwards. The fixture makes both sides with all listed lattices at Bottom,
// and a test then sets just the ones it is about to Const. The last test instead builds a real
// function through SSA, so that a fact given to a read can travel on to the definition.
const double Inf = std::numeric_limits<double>::infinity();
// As both bounds this stands for an empty range; as the modulo it is the default of range().
const double NaN = std::numeric_limits<double>::quiet_NaN();

CValRange range(double lo, double up, double mod = NaN) {
  CValRange r;
  r.Lower = lo;
  r.Upper = up;
  r.Modulo = mod;
  return r;
}

CSize sizeOf(int64_t rows, int64_t cols) {
  CSize s;
  s.setConstDimension(rows, cols);
  return s;
}

CSize undefSize() {
  CSize s;
  s.setType(CSize::SizeType_Undef);
  return s;
}

struct Back : SCCPassTest {
  CTree T;

  // A record of a node that passes nothing further on, with every lattice
  // given up: whatever the test sets is all it knows.
  CPassSCC::CExpInfo &record(std::shared_ptr<CExpression> e, CBasicBlock *bb = nullptr) {
    auto *r = root().insertExp(T.Fn, bb, e, false, CPassSCC::ENodePriority::Default);
    // CalcBack turns this into FinishLocked when it changes the target, so starting from Finish
    // lets a test tell a changed record from an untouched one.
    r->setStatus(ENodeStatus::Finish);
    r->LatticeVal.set(ELatticeStatus::Bottom);
    r->LatticeSize.set(ELatticeStatus::Bottom);
    r->LatticeNDim.set(ELatticeStatus::Bottom);
    r->LatticeDT.set(ELatticeStatus::Bottom);
    r->LatticeValRange.set(ELatticeStatus::Bottom);
    return *r;
  }
  CPassSCC::CExpInfo &plain() {
    auto v = T.var("p" + std::to_string(T.Line));
    return record(T.use(v));
  }
  // A pi fact on a value whose records are the test's to set.
  CPassSCC::CExpInfo &fact() {
    auto pi = make_node<CPiBoundExpression>(T.pos(), nullptr);
    return record(pi);
  }
};

// The order matters: blocks first, then the edges between them, then SSA, which needs both. The
// link from a read to its definition can be followed only after the last step.
void construct(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
  CMakeSSA(std::cerr).processFunction(t.Fn);
}

// The statement must be an assignment, as the static cast does not check it. The result is null
// when the right side is not a variable reference, as for n = 1.
CVariableRef *rhsUse(const std::shared_ptr<CStatement> &s) {
  return dynamic_cast<CVariableRef *>(
      std::static_pointer_cast<CAssignStatement>(s)->Exp->Right.get());
}
CVariableRef *lhsDef(const std::shared_ptr<CStatement> &s) {
  return dynamic_cast<CVariableRef *>(
      std::static_pointer_cast<CAssignStatement>(s)->Exp->Left.get());
}

} // namespace

TEST_F(Back, RangesIntersect) {
  struct {
    CValRange target, fact;
    double lo, up;
  } cases[] = {
      {range(0, 5), range(3, 9), 3, 5},
      {range(3, 9), range(0, 5), 3, 5},
      {range(-Inf, Inf), range(0, 10), 0, 10},
      // Disjoint: the fact can never hold there.
      {range(0, 1), range(2, 3), NaN, NaN},
      {range(NaN, NaN), range(2, 3), NaN, NaN},
  };
  for (auto &c : cases) {
    // Each case needs new records, since CalcBack writes into the target and may lock it.
    auto &t = plain();
    auto &p = fact();
    t.LatticeValRange.set(ELatticeStatus::Const, c.target);
    p.LatticeValRange.set(ELatticeStatus::Const, c.fact);
    Pass->CalcBack(t, p);
    SCOPED_TRACE(std::to_string(c.target.Lower) + ".." + std::to_string(c.target.Upper));
    ASSERT_TRUE(t.LatticeValRange.isConst());
    const CValRange &r = t.LatticeValRange.getConst();
    // NaN never compares equal, not even to itself, so the empty result has to be tested with
    // isnan.
    if (std::isnan(c.lo)) {
      EXPECT_TRUE(std::isnan(r.Lower) && std::isnan(r.Upper));
    } else {
      EXPECT_EQ(r.Lower, c.lo);
      EXPECT_EQ(r.Upper, c.up);
    }
  }
}

// With the target's range at Bottom there is nothing to intersect with, so the fact is taken over
// whole, its modulo 2 included.
TEST_F(Back, GivenUpRangeTakesTheFactAndIsLocked) {
  auto &t = plain();
  auto &p = fact();
  p.LatticeValRange.set(ELatticeStatus::Const, range(0, 10, 2));
  Pass->CalcBack(t, p);
  ASSERT_TRUE(t.LatticeValRange.isConst());
  EXPECT_EQ(t.LatticeValRange.getConst().Upper, 10);
  EXPECT_EQ(t.LatticeValRange.getConst().Modulo, 2);
  EXPECT_EQ(t.Status, ENodeStatus::FinishLocked);
  // LastChange keeps one step per lattice type, so the change is looked up in the slot of the
  // value range.
  EXPECT_EQ(t.LastChange[size_t(CPassSCC::ELatticeType::VR)], Pass->getStep());
}

// The fact -1..9 contains 0..5, so the intersection is the target itself. That does not count as a
// change, and the status must stay Finish.
TEST_F(Back, NothingNewLeavesTheTargetAlone) {
  auto &t = plain();
  auto &p = fact();
  t.LatticeValRange.set(ELatticeStatus::Const, range(0, 5));
  p.LatticeValRange.set(ELatticeStatus::Const, range(-1, 9));
  Pass->CalcBack(t, p);
  EXPECT_EQ(t.LatticeValRange.getConst().Lower, 0);
  EXPECT_EQ(t.LatticeValRange.getConst().Upper, 5);
  EXPECT_EQ(t.Status, ENodeStatus::Finish);
}

// A Bool target keeps its type although the fact says double; it is not widened or replaced.
TEST_F(Back, TypeFactFillsOnlyAnUndefinedType) {
  const CDataType dbl = CDataType::makeDouble();
  const CDataType undef = CDataType().set(CDataType::DataType_Undef, 0, false, false, -1);
  const CDataType logical = CDataType().set(CDataType::DataType_Bool, 0, false, false, -1);
  struct {
    CDataType target;
    bool moves;
  } cases[] = {{undef, true}, {logical, false}};
  for (auto &c : cases) {
    auto &t = plain();
    auto &p = fact();
    t.LatticeDT.set(ELatticeStatus::Const, c.target);
    p.LatticeDT.set(ELatticeStatus::Const, dbl);
    Pass->CalcBack(t, p);
    EXPECT_EQ(t.LatticeDT.getConst().Type == dbl.Type, c.moves);
  }
}

// The wide size has 0 to 10 rows and one column. The constant 3 by 1 lies inside it and replaces
// it, the reverse would lose knowledge and is refused, and an undefined size gives way to the
// fact.
TEST_F(Back, NarrowerSizeReplacesWiderDoesNot) {
  CSizeInterval rows, one;
  rows.set(0, 10);
  // A fixed dimension written as the interval 1..1, because the size is given as a vector of
  // intervals.
  one.set(1, 1);
  CSize wide;
  wide.setConstRangeDimension(CSizeIntervalVec{rows, one});
  struct {
    CSize target, fact;
    bool moves;
  } cases[] = {
      {wide, sizeOf(3, 1), true},
      {sizeOf(3, 1), wide, false},
      {undefSize(), sizeOf(2, 2), true},
  };
  for (auto &c : cases) {
    auto &t = plain();
    auto &p = fact();
    t.LatticeSize.set(ELatticeStatus::Const, c.target);
    p.LatticeSize.set(ELatticeStatus::Const, c.fact);
    Pass->CalcBack(t, p);
    EXPECT_EQ(t.LatticeSize.isConstEqual(c.fact), c.moves);
  }
}

// n = 1; [if c,] y = n; [end]: the fact at the read of n reaches the
// definition only where every path from it passes the read.
TEST_F(Back, DefinitionLearnsOnlyWhereEveryPathPassesTheUse) {
  for (bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "read in a branch" : "read on every path");
    // The second round starts from an empty tree. Since t refers to the member T, the record
    // helper, which files under T.Fn, sees the function built here.
    CTree &t = T = CTree();
    auto n = t.var("n"), y = t.var("y"), c = t.var("c");
    auto def = t.assign("d", n, 1);
    auto read = t.assign("u", y, t.use(n));
    if (guarded)
      t.body({t.assign("c", c, 1), def, t.ifStmt("i", t.use(c), t.block({read}))});
    else
      t.body({def, t.call("f"), read});
    construct(t);
    auto *d = lhsDef(def);
    auto *u = rhsUse(read);
    // The premise of the test: this link is the way from the read up to the definition.
    ASSERT_EQ(u->getSSADef().get(), d);
    // Unlike the records of plain and fact, these two carry their blocks, because the outcome
    // depends on where the definition and the read lie in the flow.
    auto &dr = record(std::static_pointer_cast<CExpression>(d->shared_from_this()),
                      d->findParent<CBasicBlock>().get());
    auto &ur = record(std::static_pointer_cast<CExpression>(u->shared_from_this()),
                      u->findParent<CBasicBlock>().get());
    auto &p = fact();
    p.LatticeValRange.set(ELatticeStatus::Const, range(0, 5));
    Pass->CalcBack(ur, p);
    EXPECT_TRUE(ur.LatticeValRange.isConst());
    // With the guard, the path on which c is false leaves the definition and never meets the read.
    // The range 0..5 need not hold there, so the definition stays at Bottom while the read itself
    // has learned it.
    EXPECT_EQ(dr.LatticeValRange.isConst(), !guarded);
  }
}
