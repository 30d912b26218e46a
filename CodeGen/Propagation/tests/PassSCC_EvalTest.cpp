/*
 * Checks how the propagation evaluates one expression record: the queries that read lattices, the
 * calculators for size, dimension count, type, range, value and handle set, and CalcExp, which
 * runs them on a record. The tests build a few nodes by hand, give them records, join those with
 * insertDep and write the input lattices directly before they call the code under test. No test
 * here calls Run, so what is seen comes from single evaluations and not from the worklist. New
 * records are put in Finish, which makes a wake-up visible as a change to Ready. Queries and
 * calculators report through flags of an access entry, and these stay set until a test clears them
 * or makes a new access.
 */
#include "CodeGen/Propagation/PassSCC_Adapters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_ValRange.h"

using namespace MatrixAST;
using flowtest::CTree;
using ELatticeStatus = CPassSCC::ELatticeStatus;
using ELatticeType = CPassSCC::ELatticeType;
using ENodeStatus = CPassSCC::ENodeStatus;
using EDepType = CPassSCC::EDepType;
using CExpInfo = CPassSCC::CExpInfo;
using CLatticeAccess = CPassSCC::CLatticeAccess;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// Each dimension is one known number; intervals() below is for dimensions known only within
// bounds.
CSize sizeOf(std::initializer_list<int64_t> dims) {
  CSize s;
  s.setConstDimension(CSizeConstVec(dims));
  return s;
}

// Each pair is the least and greatest extent of one dimension, both included: {1, 1} pins a
// dimension to 1, {2, 4} leaves it open between 2 and 4.
CSize intervals(std::vector<std::pair<int64_t, int64_t>> dims) {
  CSizeIntervalVec v;
  for (auto [lo, up] : dims) {
    CSizeInterval i;
    i.set(lo, up);
    v.push_back(i);
  }
  CSize s;
  s.setConstRangeDimension(v);
  return s;
}

CSize kind(CSize::EType t) {
  CSize s;
  s.setType(t);
  return s;
}

// The fields are written directly, so the bounds and the modulo are exactly those given. The
// default modulo is NaN, the same that the full range carries for a bottom lattice.
CValRange range(double lo, double up, double mod = std::nan("")) {
  CValRange r;
  r.Computed = true;
  r.Lower = lo;
  r.Upper = up;
  r.Modulo = mod;
  return r;
}

CDataType dbl() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }

// A constant as the propagation holds one: wrapped, format complete.
std::shared_ptr<CExpression> constant(double v) {
  auto m = make_matrix(make_constdbl(CPos(), v));
  CalcFormat::CalcFormatInPlace(m);
  return m;
}

// Reads both forms a constant is held in, bare or wrapped in a matrix. NaN as the answer for no
// constant makes a comparison fail by itself, because NaN equals nothing.
double constValue(const CPassSCC::CLatticeVal &l) {
  auto c = get_constant(l.Const);
  return c ? c->getDouble() : std::nan("");
}

// The fixture owns the tree and the access entries. GoogleTest makes a new fixture object for each
// test, so no node, record or flag is carried from one test to the next.
struct Eval : SCCPassTest {
  CTree T;

  // Adds the record to the root container. Finish is set by hand so that a later Ready can only
  // come from the code under test. The edges a test relies on are added with insertDep.
  CExpInfo *rec(std::shared_ptr<CExpression> e) {
    auto *r = root().insertExp(T.Fn, nullptr, e, false, CPassSCC::ENodePriority::Default);
    r->setStatus(ENodeStatus::Finish);
    return r;
  }
  // All seven lattices of a record at one status.
  static void setAll(CExpInfo &r, ELatticeStatus s) {
    // A record with bottom everywhere is not computed at all unless ids were delivered to it.
    // Tests therefore start from this state and reopen the one lattice they study, so that no
    // other lattice can cause a change.
    r.LatticeSize.set(s);
    r.LatticeNDim.set(s);
    r.LatticeDT.set(s);
    r.LatticeSubElement.set(s);
    r.LatticeFuncHandle.set(s);
    r.LatticeValRange.set(s);
    r.LatticeVal.set(s);
  }
  // The accesses point into their entries: a deque keeps them in place.
  std::deque<CLatticeAccess::SEntry> Entries;
  // Every call adds its own entry, so flags collected through one access, such as InputTop or
  // SelfRead, do not show in another access to the same record. The record itself is shared:
  // lattices and edges changed after the call are seen through the access.
  CLatticeAccess access(CExpInfo &r) {
    CLatticeAccess::SEntry &entry = Entries.emplace_back();
    entry.OrgEI = &r;
    return CLatticeAccess(&r, &entry);
  }

  // x = ...; ... = x: the use reads its definition.
  struct SDefUse {
    std::shared_ptr<CVariableRef> Def, Use;
    CExpInfo *DefInfo, *UseInfo;
  };
  SDefUse defUse(bool scalar = true) {
    auto v = T.var("x", scalar);
    SDefUse r;
    r.Def = make_node<CVariableRef>(T.pos(), v, UseDef_Def);
    r.Use = T.use(v);
    r.Use->setSSADef(r.Def);
    r.DefInfo = rec(r.Def);
    r.UseInfo = rec(r.Use);
    // The SSA link only names the definition. This edge is what lets a query made for the use read
    // the definition's lattices; without it the query runs into the assertion tested in
    // QueryOfANodeItDoesNotReadDies.
    r.UseInfo->insertDep(r.DefInfo, EDepType::Var);
    return r;
  }
  // A record that reads `of` and waits in Finish.
  CExpInfo *reader(CExpInfo *of) {
    // The node is an unrelated use of another variable. The edge alone makes the record a
    // dependant, so a wake-up can be watched without building a tree that matches.
    CExpInfo *r = rec(T.use(T.var("r")));
    r->insertDep(of, EDepType::Var);
    return r;
  }
};

} // namespace

// ---- queries answered from lattices ----

TEST_F(Eval, QueriesAnswerByTheInputsLattice) {
  auto du = defUse();
  CExpInfo &in = *du.DefInfo;
  CLatticeAccess a = access(*du.UseInfo);
  CPassSCC::ICalcVal_Lattice q(a, du.Use, 0, std::cerr);
  // Only the lattice exception counts as giving up; anything else thrown leaves the lambda and
  // fails the test.
  auto throws = [&](auto f) {
    try {
      f();
    } catch (const CPassSCC::exception_lattice &) {
      return true;
    }
    return false;
  };

  // A weak undefined size waits (top), the undefined form is still readable.
  in.LatticeSize.set(ELatticeStatus::Const, kind(CSize::SizeType_UndefWeak));
  // hasSize turns the weak size down without marking the entry; InputTop is set only by the
  // getSize that throws. hasValRange further down differs: on a top range it sets InputTop by
  // itself.
  EXPECT_FALSE(q.hasSize(du.Def));
  EXPECT_FALSE(a.Entry->InputTop);
  EXPECT_EQ(q.getSizeUndef(du.Def).Type, CSize::SizeType_UndefWeak);
  EXPECT_TRUE(throws([&] { q.getSize(du.Def); }));
  EXPECT_TRUE(a.Entry->InputTop);
  // The flag is not reset by the next query, so a leftover true would spoil the later checks that
  // expect false.
  a.Entry->InputTop = false;
  in.LatticeSize.set(ELatticeStatus::Const, intervals({{1, 1}, {2, 4}}));
  EXPECT_TRUE(q.hasSize(du.Def));

  // Bottom range: the full range; top range: abandon and wait.
  in.LatticeValRange.set(ELatticeStatus::Bottom);
  const CValRange &full = q.getValRange(du.Def);
  EXPECT_TRUE(std::isinf(full.Lower) && full.Lower < 0 && std::isinf(full.Upper));
  EXPECT_TRUE(std::isnan(full.Modulo));
  EXPECT_FALSE(a.Entry->InputTop);
  in.LatticeValRange.set(ELatticeStatus::Top);
  EXPECT_FALSE(q.hasValRange(du.Def));
  EXPECT_TRUE(a.Entry->InputTop);
  EXPECT_TRUE(throws([&] { q.getValRange(du.Def); }));
  a.Entry->InputTop = false;

  // A bottom value is there only for a permissive reader.
  in.LatticeVal.set(ELatticeStatus::Bottom);
  EXPECT_TRUE(q.hasVal(du.Def, true));
  EXPECT_EQ(q.getValRef(du.Def, true), nullptr);
  EXPECT_FALSE(q.hasVal(du.Def, false));
  EXPECT_TRUE(throws([&] { q.getValRef(du.Def, false); }));
  // Waiting cannot improve a bottom value, so turning it down leaves InputTop clear, while a top
  // input sets it.
  EXPECT_FALSE(a.Entry->InputTop);

  in.LatticeDT.set(ELatticeStatus::Const, dbl());
  EXPECT_TRUE(q.hasDT(du.Def));
  EXPECT_TRUE(q.getDT(du.Def) == dbl());
  // The stored 2 does not help: with BottomRecalc as its status the count is refused, and the
  // query throws.
  in.LatticeNDim.set(ELatticeStatus::BottomRecalc, 2);
  EXPECT_TRUE(throws([&] { q.getNDim(du.Def); }));

  // Reads of other nodes mark no lattice; a read of the node itself marks
  // the lattice read, and only that one.
  EXPECT_EQ(a.Entry->SelfRead, 0);
  du.UseInfo->LatticeDT.set(ELatticeStatus::Const, dbl());
  q.hasDT(du.Use);
  EXPECT_EQ(a.Entry->SelfRead, 1u << int(ELatticeType::DT));
  // The second read adds its bit and keeps the first, so the mask ends as the DT bit combined with
  // the VR bit.
  q.tryValRange(du.Use);
  EXPECT_EQ(a.Entry->SelfRead, (1u << int(ELatticeType::DT)) | (1u << int(ELatticeType::VR)));

  q.SCCRecalcBottom();
  EXPECT_TRUE(a.Entry->RecalcBottom);
  // In this mode an error raised by a rule does not end the run. It throws the same exception as
  // an input that cannot be read, so the calculation is just given up.
  EXPECT_TRUE(throws([&] { q.RaiseError(); }));
  EXPECT_TRUE(a.Entry->InputTop);
  EXPECT_TRUE(q.isSCC());
  EXPECT_EQ(q.getFunction(), T.Fn);
}

// The try forms answer where the get forms answer and, where those throw,
// answer null with the calculation marked abandoned and the same flags.
TEST_F(Eval, TryQueriesAbandonWhereGetQueriesThrow) {
  auto du = defUse();
  CExpInfo &in = *du.DefInfo;
  CLatticeAccess a = access(*du.UseInfo);
  CPassSCC::ICalcSize_Lattice q(a, du.Use, 0, std::cerr);
  // Abandoned belongs to the query object and InputTop to the access entry. Neither is cleared by
  // a later query that succeeds, so each case has to start from a reset.
  auto reset = [&] {
    q.Abandoned = false;
    a.Entry->InputTop = false;
  };

  in.LatticeSize.set(ELatticeStatus::Const, kind(CSize::SizeType_UndefWeak));
  ASSERT_NE(q.trySizeUndef(du.Def), nullptr);
  EXPECT_FALSE(q.Abandoned);
  EXPECT_EQ(q.trySize(du.Def), nullptr);
  EXPECT_TRUE(q.Abandoned);
  EXPECT_TRUE(a.Entry->InputTop);
  reset();
  // A given-up size has no answer even in the form that accepts undefined sizes. The calculation
  // is abandoned, but InputTop stays clear because there is nothing to wait for.
  in.LatticeSize.set(ELatticeStatus::Bottom);
  EXPECT_EQ(q.trySizeUndef(du.Def), nullptr);
  EXPECT_TRUE(q.Abandoned);
  EXPECT_FALSE(a.Entry->InputTop);
  reset();

  in.LatticeValRange.set(ELatticeStatus::Bottom);
  ASSERT_NE(q.tryValRange(du.Def), nullptr);
  EXPECT_TRUE(std::isinf(q.tryValRange(du.Def)->Upper));
  in.LatticeValRange.set(ELatticeStatus::Top);
  EXPECT_EQ(q.tryValRange(du.Def), nullptr);
  EXPECT_TRUE(q.Abandoned && a.Entry->InputTop);
  reset();

  // Starts as a non-null pointer, so that the null seen after the permissive read is known to be
  // written by the query. There, true together with null means that the value is bottom and the
  // reader accepts it.
  CalcFormat::exp_ptr v = du.Def;
  in.LatticeVal.set(ELatticeStatus::Bottom);
  EXPECT_TRUE(q.tryValRef(du.Def, true, v));
  EXPECT_EQ(v, nullptr);
  EXPECT_FALSE(q.tryValRef(du.Def, false, v));
  EXPECT_TRUE(q.Abandoned);
  reset();

  in.LatticeDT.set(ELatticeStatus::Top);
  EXPECT_EQ(q.tryDT(du.Def), nullptr);
  EXPECT_TRUE(q.Abandoned && a.Entry->InputTop);
  reset();
  in.LatticeDT.set(ELatticeStatus::Const, dbl());
  ASSERT_NE(q.tryDT(du.Def), nullptr);
  EXPECT_TRUE(*q.tryDT(du.Def) == dbl());

  // The copy as a last step keeps the result empty when the size is open.
  dim_t n = 0;
  // The try form also refuses a count whose status is BottomRecalc, although a number is stored
  // with it; once the status is Const the same number is handed out.
  in.LatticeNDim.set(ELatticeStatus::BottomRecalc, 2);
  EXPECT_FALSE(q.tryNDim(du.Def, n));
  reset();
  in.LatticeNDim.set(ELatticeStatus::Const, 2);
  EXPECT_TRUE(q.tryNDim(du.Def, n));
  EXPECT_EQ(n, 2);
  in.LatticeSize.set(ELatticeStatus::Top);
  q.copyLast(du.Def);
  EXPECT_TRUE(q.Abandoned);
  EXPECT_EQ(q.Result.Type, CSize::SizeType_Unknown);
  reset();
  in.LatticeSize.set(ELatticeStatus::Const, intervals({{1, 1}, {2, 4}}));
  q.copyLast(du.Def);
  EXPECT_FALSE(q.Abandoned);
  // The first dimension is fixed at 1 and the second runs from 2 to 4. Either interval form may
  // hold that, so both are accepted.
  EXPECT_TRUE(q.Result.hasConstFullInterval() || q.Result.hasConstPartialInterval());
}

// A pi bound is computed before the operands it narrows: while either has
// no range, the rule stops abandoned and waiting, without the exception the
// get-queries throw, and narrows once both have one.
TEST_F(Eval, PiBoundStopsWithoutThrowingWhileAnOperandHasNoRange) {
  auto x = T.use(T.var("x")), b = T.use(T.var("b"));
  auto pi = make_node<CPiBoundExpression>(T.pos(), x);
  pi->Bound = b;
  CExpInfo *p = rec(pi), *xi = rec(x), *bi = rec(b);
  p->insertDep(xi, EDepType::Child);
  p->insertDep(bi, EDepType::Child);
  p->LatticeDT.set(ELatticeStatus::Const, dbl());
  // The bound cuts the operand's range down to the overlap: 0..10 and 4..20 give 4..10, with the
  // lower end from b and the upper end from x. Each end comes from a different operand, so a rule
  // that copied just one of them would be noticed.
  CValRange wide, narrow;
  wide.setInterval(0, 10);
  narrow.setInterval(4, 20);

  struct SCase {
    ELatticeStatus X, B;
  };
  // One operand at a time is top while the other has its range, so the stop is checked for the
  // narrowed operand and for the bound separately.
  for (SCase c : {SCase{ELatticeStatus::Top, ELatticeStatus::Const},
                  SCase{ELatticeStatus::Const, ELatticeStatus::Top}}) {
    xi->LatticeValRange.set(c.X, wide);
    bi->LatticeValRange.set(c.B, narrow);
    CLatticeAccess a = access(*p);
    CPassSCC::ICalcValRange_Lattice q(a, pi, 0, std::cerr);
    EXPECT_NO_THROW(CalcFormat::CalcValRange(pi, q));
    EXPECT_TRUE(q.Abandoned && a.Entry->InputTop && a.Entry->RecalcBottom);
  }

  xi->LatticeValRange.set(ELatticeStatus::Const, wide);
  bi->LatticeValRange.set(ELatticeStatus::Const, narrow);
  CLatticeAccess a = access(*p);
  CPassSCC::ICalcValRange_Lattice q(a, pi, 0, std::cerr);
  CalcFormat::CalcValRange(pi, q);
  EXPECT_FALSE(q.Abandoned || a.Entry->InputTop);
  EXPECT_EQ(q.Result.Lower, 4);
  EXPECT_EQ(q.Result.Upper, 10);
}

// The record asked for exists; what is missing is an edge to it. Edges are also the way a changed
// record wakes its readers, so a read without one could leave a stale result behind. The pattern
// matches the text of the asserted condition and has to follow it when that is reworded.
TEST_F(Eval, QueryOfANodeItDoesNotReadDies) {
  auto du = defUse();
  CExpInfo *other = rec(T.use(T.var("y")));
  CLatticeAccess a = access(*du.DefInfo);
  CPassSCC::ICalcDataType_Lattice q(a, du.Def, 0, std::cerr);
  EXPECT_DEATH(q.hasDT(static_cast<CExpression *>(other->Node.get())),
               "Entry->OrgEI->Dep.count\\(EI\\)");
}

// ---- shared cases ----

TEST_F(Eval, HandleCallOutputJoinsItsLinkedOutputs) {
  auto call = make_node<CFuncCallHandle>(T.pos(), "h");
  auto out = call->addParamOut(T.use(T.var("o")));
  CExpInfo *o = rec(out);
  // Made before the output has any edges. The entry points to the record, so the p and q linked
  // below are seen through this same access.
  CLatticeAccess a = access(*o);

  EXPECT_TRUE(Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(a)->isTop());

  CExpInfo *p = rec(T.use(T.var("p"))), *q = rec(T.use(T.var("q")));
  o->insertDep(p, EDepType::Func);
  o->insertDep(q, EDepType::Func);
  p->LatticeSize.set(ELatticeStatus::Const, sizeOf({2, 2}));
  q->LatticeSize.set(ELatticeStatus::Const, sizeOf({3, 3}));
  auto r = Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(a);
  ASSERT_TRUE(r && r->isConst());
  // The join works per dimension: 2 and 3 give 2..3 in both rows and columns.
  EXPECT_TRUE(is_structural_equal(r->Const, intervals({{2, 3}, {2, 3}}))) << r->Const.format();

  // A top output is left out of the join instead of holding it up, so 2x2 alone remains. InputTop
  // records that the answer was made while an input was still open.
  q->LatticeSize.set(ELatticeStatus::Top);
  r = Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(a);
  ASSERT_TRUE(r && r->isConst());
  EXPECT_TRUE(is_structural_equal(r->Const, sizeOf({2, 2})));
  EXPECT_TRUE(a.Entry->InputTop);

  // The join of 1x3e9 and 1x5 keeps no bound it cannot hold, and the
  // stored lattice takes it without an abort.
  p->LatticeSize.set(ELatticeStatus::Const, sizeOf({1, 3000000000}));
  // Per dimension the join takes the least and the greatest extent: 1..1 for the first, and 5 up
  // to 3000000000 for the second. That upper end is replaced by Unbounded while the lower end of 5
  // is kept.
  q->LatticeSize.set(ELatticeStatus::Const, sizeOf({1, 5}));
  r = Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(a);
  ASSERT_TRUE(r && r->isConst());
  auto iv = r->Const.getConstInterval(false);
  ASSERT_EQ(iv.size(), 2u);
  EXPECT_EQ(iv[1].Min, 5);
  EXPECT_EQ(iv[1].Max, CSizeInterval::Unbounded);
  bool raised = false;
  std::vector<unsigned long> reasons;
  uint8_t row = 0;
  // This call goes one step further than the generic one: it also stores the result in the record,
  // and true reports that the stored lattice changed.
  EXPECT_TRUE(Pass->CalcLattice(*o, ELatticeType::Size, row, false, raised, reasons));
  EXPECT_EQ(o->LatticeSize.Const.getConstInterval(false)[1].Max, CSizeInterval::Unbounded);
}

// Two answers have to be told apart. A multi result gets a lattice that is top, while an output of
// a user function call and an input of a handle call get no lattice at all, which means that the
// shared cases do not apply to them.
TEST_F(Eval, GenericCasesLeaveOtherNodesAlone) {
  auto multi = make_node<CMultiResult>(T.pos());
  CExpInfo *m = rec(multi);
  CLatticeAccess am = access(*m);
  EXPECT_TRUE(Pass->CalcLattice_Generic<CPassSCC::CLatticeDT>(am)->isTop());
  EXPECT_TRUE(Pass->CalcLattice_Generic<CPassSCC::CLatticeVal>(am)->isTop());

  auto user = make_node<CFuncCallUser>(T.pos(), "f");
  auto out = user->addParamOut(T.use(T.var("o")));
  CExpInfo *o = rec(out);
  CLatticeAccess ao = access(*o);
  EXPECT_FALSE(Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(ao));

  auto handle = make_node<CFuncCallHandle>(T.pos(), "h");
  auto in = handle->addParamIn(T.use(T.var("i")));
  CExpInfo *i = rec(in);
  CLatticeAccess ai = access(*i);
  EXPECT_FALSE(Pass->CalcLattice_Generic<CPassSCC::CLatticeSize>(ai));
}

// ---- one expression's evaluation ----

TEST_F(Eval, WideningAtTheLowerBoundMakesOneHigherIdPerReason) {
  // The stored range 0..5 meets -1..5 from the definition. The lower bound has dropped, so it goes
  // straight to minus infinity, while the unchanged upper bound stays at 5. Widening like this
  // keeps a loop that lowers a bound by one each round from needing a round for every value.
  auto du = defUse();
  CExpInfo &use = *du.UseInfo;
  CExpInfo *next = reader(&use);
  setAll(*du.DefInfo, ELatticeStatus::Bottom);
  setAll(use, ELatticeStatus::Bottom);
  du.DefInfo->LatticeValRange.set(ELatticeStatus::Const, range(-1, 5));
  use.LatticeValRange.set(ELatticeStatus::Const, range(0, 5));
  // Read before the evaluation, because this is the number the new id will get: the dependant must
  // receive exactly firstId, and the counter must then stand one higher.
  const int firstId = Pass->NextHigherId;

  Pass->CalcExp(use);
  EXPECT_EQ(use.LatticeValRange.Const.Lower, -Inf);
  EXPECT_EQ(use.LatticeValRange.Const.Upper, 5);
  EXPECT_EQ(use.higherIdReasons().count({ELatticeType::VR, 1}), 1u);
  EXPECT_EQ(Pass->NextHigherId, firstId + 1);
  EXPECT_EQ(next->Status, ENodeStatus::Ready);
  EXPECT_EQ(next->higherIds(), std::set<int>{firstId});

  // The same reason again: no new id, the dependant still wakes.
  next->setStatus(ENodeStatus::Finish);
  next->rare().HigherIds.clear();
  // Putting 0..5 back makes the same drop to -1 happen again. The reason is already noted in the
  // record, so no second id is made for it.
  use.LatticeValRange.set(ELatticeStatus::Const, range(0, 5));
  Pass->CalcExp(use);
  EXPECT_EQ(Pass->NextHigherId, firstId + 1);
  EXPECT_EQ(next->Status, ENodeStatus::Ready);
  EXPECT_TRUE(next->higherIds().empty());
}

TEST_F(Eval, DeliveredIdsRecomputeWithoutWideningAndAreForgotten) {
  auto du = defUse();
  CExpInfo &use = *du.UseInfo;
  setAll(*du.DefInfo, ELatticeStatus::Bottom);
  setAll(use, ELatticeStatus::Bottom);
  du.DefInfo->LatticeValRange.set(ELatticeStatus::Const, range(-1, 5));
  // What the rules give anyway, so that only the range can change.
  use.LatticeSize.set(ELatticeStatus::Const, kind(CSize::SizeType_Scalar));
  use.LatticeNDim.set(ELatticeStatus::Const, 0);
  use.LatticeDT.set(ELatticeStatus::Const, dbl());
  // Put in by hand, in place of a wake-up from a record this one depends on.
  use.rare().HigherIds = {7};

  // Nothing new: the ids stay for the next evaluation.
  du.DefInfo->LatticeValRange.set(ELatticeStatus::Bottom);
  Pass->CalcExp(use);
  EXPECT_EQ(use.higherIds(), std::set<int>{7});

  // Bottom lattices are recomputed too, and the range is not widened.
  du.DefInfo->LatticeValRange.set(ELatticeStatus::Const, range(-1, 5));
  Pass->CalcExp(use);
  ASSERT_TRUE(use.LatticeValRange.isConst());
  // The new bound is taken as it is. Without delivered ids the drop in the test above went to
  // minus infinity, and a bottom range would not have been computed again.
  EXPECT_EQ(use.LatticeValRange.Const.Lower, -1);
  EXPECT_TRUE(use.higherIds().empty());
}

// The definition offers the constant 3, which the use could take. With every lattice at bottom and
// no ids delivered the evaluation stops before it looks, so neither the change count nor the
// dependant moves.
TEST_F(Eval, AllBottomWithoutIdsComputesNothing) {
  auto du = defUse();
  CExpInfo *next = reader(du.UseInfo);
  setAll(*du.UseInfo, ELatticeStatus::Bottom);
  du.DefInfo->LatticeVal.set(ELatticeStatus::Const, constant(3));
  Pass->CalcExp(*du.UseInfo);
  EXPECT_TRUE(du.UseInfo->LatticeVal.isBottom());
  EXPECT_EQ(du.UseInfo->ChangeCount, 0);
  EXPECT_EQ(next->Status, ENodeStatus::Finish);
}

TEST_F(Eval, ConstantFillsShapeTypeAndRange) {
  auto du = defUse();
  CExpInfo &use = *du.UseInfo;
  // Only the value of the definition is set. Size, dimension count, type and range of the use must
  // all follow from the constant itself, the range as 3..3.
  du.DefInfo->LatticeVal.set(ELatticeStatus::Const, constant(3));
  Pass->CalcExp(use);
  ASSERT_TRUE(use.LatticeVal.isConst());
  EXPECT_EQ(constValue(use.LatticeVal), 3);
  ASSERT_TRUE(use.LatticeSize.isConst() && use.LatticeDT.isConst() && use.LatticeNDim.isConst());
  EXPECT_TRUE(use.LatticeDT.Const == dbl());
  ASSERT_TRUE(use.LatticeValRange.isConst());
  EXPECT_EQ(use.LatticeValRange.Const.Lower, 3);
  EXPECT_EQ(use.LatticeValRange.Const.Upper, 3);
}

TEST_F(Eval, SinglePointRangeBecomesAConstant) {
  auto du = defUse(false);
  CExpInfo &use = *du.UseInfo;
  CExpInfo &def = *du.DefInfo;
  def.LatticeSize.set(ELatticeStatus::Const, sizeOf({1, 1}));
  def.LatticeNDim.set(ELatticeStatus::Const, 0);
  def.LatticeDT.set(ELatticeStatus::Const, dbl());
  // The value is given up, but a range of 4..4 leaves one possible number, so the use still gets a
  // constant. The size is 1x1 and not of the scalar kind, which is why the constant comes wrapped
  // in a matrix.
  def.LatticeValRange.set(ELatticeStatus::Const, range(4, 4));
  def.LatticeVal.set(ELatticeStatus::Bottom);
  Pass->CalcExp(use);
  ASSERT_TRUE(use.LatticeVal.isConst());
  EXPECT_EQ(constValue(use.LatticeVal), 4);
  // Turning a range into a value is noted as a reason of the value lattice, under ULONG_MAX in
  // place of a numbered reason.
  EXPECT_EQ(use.higherIdReasons().count({ELatticeType::Val, ULONG_MAX}), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<CMatrix>(use.LatticeVal.Const));
}

TEST_F(Eval, SinglePointRangeOfAScalarBecomesTheBareConstant) {
  auto du = defUse(false);
  CExpInfo &use = *du.UseInfo;
  CExpInfo &def = *du.DefInfo;
  CSize scalar;
  // The scalar kind decides the form of the result: with it the constant stays bare, where the 1x1
  // size in the test above gives a matrix.
  scalar.setType(CSize::SizeType_Scalar);
  def.LatticeSize.set(ELatticeStatus::Const, scalar);
  def.LatticeNDim.set(ELatticeStatus::Const, 0);
  def.LatticeDT.set(ELatticeStatus::Const, dbl());
  def.LatticeValRange.set(ELatticeStatus::Const, range(2, 2));
  def.LatticeVal.set(ELatticeStatus::Bottom);
  Pass->CalcExp(use);
  ASSERT_TRUE(use.LatticeVal.isConst());
  auto c = std::dynamic_pointer_cast<CConstantReal>(use.LatticeVal.Const);
  ASSERT_TRUE(c) << use.LatticeVal.Const->getInfo();
  EXPECT_EQ(c->getDouble(), 2);
  EXPECT_TRUE(c->getSize().isScalar());
}

TEST_F(Eval, TwoDifferentConstantsGiveBottom) {
  auto du = defUse();
  CExpInfo &use = *du.UseInfo;
  // The use first takes 1. When the definition then says 2, the two cannot be joined and the value
  // falls to bottom. Both calls return true because the stored lattice changed each time.
  du.DefInfo->LatticeVal.set(ELatticeStatus::Const, constant(1));
  uint8_t row = 0;
  bool raised = false;
  std::vector<unsigned long> reasons;
  EXPECT_TRUE(Pass->CalcLattice(use, ELatticeType::Val, row, false, raised, reasons));
  du.DefInfo->LatticeVal.set(ELatticeStatus::Const, constant(2));
  EXPECT_TRUE(Pass->CalcLattice(use, ELatticeType::Val, row, false, raised, reasons));
  EXPECT_EQ(use.LatticeVal.Status, ELatticeStatus::Bottom);

  // In recalc mode the newer constant is taken and reported as raised.
  use.LatticeVal.set(ELatticeStatus::Const, constant(1));
  EXPECT_TRUE(Pass->CalcLattice(use, ELatticeType::Val, row, true, raised, reasons));
  EXPECT_EQ(constValue(use.LatticeVal), 2);
  EXPECT_TRUE(raised);
}

TEST_F(Eval, HandleLatticeChangeAloneWakesTheDependants) {
  auto du = defUse();
  CExpInfo &use = *du.UseInfo;
  CExpInfo *next = reader(&use);
  setAll(use, ELatticeStatus::Bottom);
  // The only lattice still open. Its change must be enough to raise the change count and wake the
  // reader, though size, type, range and value stay as they are.
  use.LatticeFuncHandle.set(ELatticeStatus::Top);
  Pass->CalcExp(use);
  // The set follows the given-up type.
  EXPECT_TRUE(use.LatticeFuncHandle.isBottom());
  EXPECT_EQ(next->Status, ENodeStatus::Ready);
  EXPECT_EQ(use.ChangeCount, 1);
}

TEST_F(Eval, MissingInputParameterIsReported) {
  auto du = defUse();
  // The marker travels as an ordinary constant of the value lattice, so the error appears only
  // when a use reads it. Reporting it ends the process with code 101, which is why the call runs
  // under EXPECT_EXIT in a child process.
  auto missing = make_node<CUndefValue>(T.pos(), CUndefValue::Type_MissingParam);
  CalcFormat::CalcFormatInPlace(missing);
  du.DefInfo->LatticeVal.set(ELatticeStatus::Const, missing);
  uint8_t row = 0;
  bool raised = false;
  std::vector<unsigned long> reasons;
  EXPECT_EXIT(Pass->CalcLattice(*du.UseInfo, ELatticeType::Val, row, false, raised, reasons),
              ::testing::ExitedWithCode(101), "E00101 Error: Not enough input parameters");
}

// ---- calculators ----

namespace {

// Ops and Edges run parallel to the phi's own Use and UseEdge: index i is the same incoming path
// in all four.
struct Phi {
  std::shared_ptr<CPhiExpression> Exp;
  CExpInfo *Info = nullptr;
  std::vector<CExpInfo *> Ops;
  std::vector<std::shared_ptr<CCtrlFlowEdge>> Edges;
};

} // namespace

struct EvalPhi : Eval {
  // A phi over n operands whose edges are executable unless `dead` names one.
  Phi phi(size_t n, int dead = -1) {
    auto v = T.var("p", false);
    Phi p;
    p.Exp = make_node<CPhiExpression>(T.pos(), make_node<CVariableRef>(T.pos(), v, UseDef_Def));
    for (size_t i = 0; i < n; ++i) {
      auto u = T.use(v);
      auto e = make_node<CCtrlFlowEdge>(T.pos());
      p.Exp->Use.push_back(u);
      p.Exp->UseEdge.push_back(e);
      p.Edges.push_back(e);
    }
    p.Info = rec(p.Exp);
    for (size_t i = 0; i < n; ++i) {
      CExpInfo *u = rec(p.Exp->Use[i].ptr());
      p.Info->insertDep(u, EDepType::Child);
      p.Ops.push_back(u);
      auto *edge =
          root().insertExec(T.Fn, nullptr, p.Edges[i], CPassSCC::ENodePriority::CtrlFlowEdge);
      // Bottom means that the condition cannot be decided, so the edge counts as executable. The
      // dead edge keeps the state it was created with. The default of -1 matches no index and
      // leaves every path open.
      if (int(i) != dead)
        edge->Exec.set(ELatticeStatus::Bottom);
    }
    return p;
  }
};

TEST_F(EvalPhi, ShapesAndDimensionCountsJoin) {
  Phi p = phi(3, 2);
  p.Ops[0]->LatticeSize.set(ELatticeStatus::Const, sizeOf({2, 3}));
  p.Ops[1]->LatticeSize.set(ELatticeStatus::Const, sizeOf({2, 5}));
  // The operand over a dead edge does not count, and the edge will wake the phi.
  p.Ops[2]->LatticeSize.set(ELatticeStatus::Bottom);
  CLatticeAccess a = access(*p.Info);
  bool recalc = false;
  std::vector<CSizeInterval> limits;
  // Only 2x3 and 2x5 are joined, which gives 2 rows and 3 to 5 columns. Had the bottom operand on
  // the dead edge been counted, the whole join would be bottom.
  CPassSCC::CLatticeSize s = Pass->CalcLattice_Size(a, recalc, limits);
  ASSERT_TRUE(s.isConst());
  EXPECT_TRUE(is_structural_equal(s.Const, intervals({{2, 2}, {3, 5}}))) << s.Const.format();
  // phi() links operands only, so this edge was added by the calculator itself when it passed over
  // the operand.
  EXPECT_EQ(p.Info->Dep.count(root().getNodeInfo(p.Edges[2].get()).get()), 1u);

  p.Ops[0]->LatticeNDim.set(ELatticeStatus::Const, 2);
  p.Ops[1]->LatticeNDim.set(ELatticeStatus::Const, 3);
  CPassSCC::CLatticeNDim nd = Pass->CalcLattice_NDim(a);
  ASSERT_TRUE(nd.isConst());
  // Of 2 and 3 dimensions the join keeps the larger count.
  EXPECT_EQ(nd.Const, 3);

  // One given-up operand gives up the join.
  p.Ops[1]->LatticeSize.set(ELatticeStatus::Bottom);
  EXPECT_EQ(Pass->CalcLattice_Size(a, recalc, limits).Status, ELatticeStatus::Bottom);
}

TEST_F(EvalPhi, UndefinedOperandsInTheValueJoin) {
  auto undef = [](int32_t kind) {
    auto u = make_node<CUndefValue>(CPos(), kind);
    CalcFormat::CalcFormatInPlace(u);
    return u;
  };
  Phi p = phi(2);
  CLatticeAccess a = access(*p.Info);
  bool recalc = false;

  // An absent field yields to the other path.
  p.Ops[0]->LatticeVal.set(ELatticeStatus::Const, constant(3));
  p.Ops[1]->LatticeVal.set(ELatticeStatus::Const, undef(CUndefValue::Type_Weak));
  auto v = Pass->CalcLattice_RValue(a, recalc);
  ASSERT_TRUE(v && v->isConst());
  EXPECT_EQ(constValue(*v), 3);

  // No definition on one path: the use is undefined.
  p.Ops[1]->LatticeVal.set(ELatticeStatus::Const, undef(CUndefValue::Type_Undef));
  v = Pass->CalcLattice_RValue(a, recalc);
  ASSERT_TRUE(v && v->isConst());
  auto *u = dynamic_cast<CUndefValue *>(v->Const.get());
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Type, CUndefValue::Type_Undef);

  p.Ops[1]->LatticeVal.set(ELatticeStatus::Const, constant(4));
  v = Pass->CalcLattice_RValue(a, recalc);
  EXPECT_EQ(v->Status, ELatticeStatus::Bottom);

  // With no operands there is no path that brings a value. Size and type then come out as
  // undefined, while the range is given up.
  Phi empty = phi(0);
  CLatticeAccess e = access(*empty.Info);
  std::vector<CSizeInterval> limits;
  EXPECT_EQ(Pass->CalcLattice_Size(e, recalc, limits).Const.Type, CSize::SizeType_Undef);
  EXPECT_EQ(Pass->CalcLattice_DataType(e).Const.Type, CDataType::DataType_Undef);
  EXPECT_EQ(Pass->CalcLattice_ValRange(e, recalc).Status, ELatticeStatus::Bottom);
}

TEST_F(Eval, SizePragmaNarrowsOrOverwrites) {
  auto du = defUse(false);
  auto pragma =
      make_node<CFuncCallSpecial>(T.pos(), "zqv_size", ESpecialFuncType(2), SideEffects_No);
  du.Use->Format->SizePragma = pragma;
  CExpInfo *pi = rec(pragma);
  du.UseInfo->insertDep(pi, EDepType::Var);
  du.DefInfo->LatticeSize.set(ELatticeStatus::Const, intervals({{1, 1}, {1, 100}}));
  pi->LatticeSize.set(ELatticeStatus::Const, intervals({{1, 1}, {1, 50}}));
  CLatticeAccess a = access(*du.UseInfo);
  bool recalc = false;
  std::vector<CSizeInterval> limits;

  CPassSCC::CLatticeSize s = Pass->CalcLattice_Size(a, recalc, limits);
  ASSERT_TRUE(s.isConst());
  EXPECT_TRUE(is_structural_equal(s.Const, intervals({{1, 1}, {1, 50}}))) << s.Const.format();
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[1].Max, 50);

  pragma->Attributes["overwrite"] = "";
  pi->LatticeSize.set(ELatticeStatus::Const, sizeOf({1, 7}));
  s = Pass->CalcLattice_Size(a, recalc, limits);
  EXPECT_TRUE(is_structural_equal(s.Const, sizeOf({1, 7}))) << s.Const.format();
}

TEST_F(Eval, PropagationQueries) {
  struct SCase {
    int Kind;
    ELatticeStatus ArgStatus;
    bool ArgIsRange;
    ELatticeStatus Want;
    double WantValue;
  } cases[] = {
      {47, ELatticeStatus::Bottom, true, ELatticeStatus::Const, Inf},  // getmax, given up
      {46, ELatticeStatus::Bottom, true, ELatticeStatus::Const, -Inf}, // getmin, given up
      {46, ELatticeStatus::Top, true, ELatticeStatus::Top, 0},         // getmin, waits
      {45, ELatticeStatus::Const, true, ELatticeStatus::Const, 2},     // getmodulo
      {48, ELatticeStatus::Bottom, false, ELatticeStatus::Const, 0},   // isconst: no
      {48, ELatticeStatus::Const, false, ELatticeStatus::Const, 1},    // isconst: yes
      {48, ELatticeStatus::Top, false, ELatticeStatus::Top, 0},        // isconst: waits
  };
  for (const SCase &c : cases) {
    auto call = make_node<CFuncCallSpecial>(T.pos(), "q", ESpecialFuncType(c.Kind), SideEffects_No);
    auto arg = call->addParamIn(T.use(T.var("a")));
    CExpInfo *ci = rec(call), *ai = rec(arg);
    ci->insertDep(ai, EDepType::Child);
    // The range is 0..10 with modulo 2, so getmodulo answers 2. A given-up range has no bounds
    // left, and getmax and getmin answer with plus and minus infinity. A bottom value will not
    // become constant again, so isconst can answer 0, but a top one may still go either way and
    // has to wait.
    if (c.ArgIsRange)
      ai->LatticeValRange.set(c.ArgStatus, range(0, 10, 2));
    else
      ai->LatticeVal.set(c.ArgStatus, c.ArgStatus == ELatticeStatus::Const ? constant(5) : nullptr);
    CLatticeAccess a = access(*ci);
    // Expected to be set in every case. An answer may change later, as when isconst goes from 1 to
    // 0, and a plain join of two different constants would give bottom; in recalc mode the newer
    // one is taken.
    bool recalc = false;
    auto v = Pass->CalcLattice_RValue(a, recalc);
    SCOPED_TRACE(c.Kind);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Status, c.Want);
    EXPECT_TRUE(recalc);
    if (c.Want == ELatticeStatus::Const)
      EXPECT_EQ(constValue(*v), c.WantValue);
  }
}

TEST_F(Eval, OperatorRulesRunOnTheLattices) {
  auto a = T.var("a", false), b = T.var("b", false);
  auto ua = T.use(a), ub = T.use(b);
  auto op = MatrixOperators::makeop_comp_binary(T.pos(), ScalarOperators::Add, ua, ub);
  // The propagation fills the node's own format only at its end.
  op->getDT() = CDataType();
  CExpInfo *o = rec(op), *ia = rec(ua), *ib = rec(ub);
  o->insertDep(ia, EDepType::Child);
  o->insertDep(ib, EDepType::Child);
  // Both operands are settled in every lattice their operator reads: 1x1 doubles with the ranges
  // 1..1 and 2..2. One evaluation is therefore enough for the sum to reach the constant 3.
  for (auto [r, v] : {std::pair{ia, 1.0}, std::pair{ib, 2.0}}) {
    r->LatticeSize.set(ELatticeStatus::Const, sizeOf({1, 1}));
    r->LatticeNDim.set(ELatticeStatus::Const, 2);
    r->LatticeDT.set(ELatticeStatus::Const, dbl());
    r->LatticeValRange.set(ELatticeStatus::Const, range(v, v));
    r->LatticeVal.set(ELatticeStatus::Const, constant(v));
  }
  Pass->CalcExp(*o);
  ASSERT_TRUE(o->LatticeVal.isConst());
  EXPECT_EQ(constValue(o->LatticeVal), 3);
  EXPECT_TRUE(is_structural_equal(o->LatticeSize.Const, sizeOf({1, 1})));
  // The evaluation writes its results to the lattices and leaves the node's own type as it was.
  EXPECT_EQ(op->getDT().Type, CDataType::DataType_Unknown);

  // Types the rule cannot join: its diagnostic waits for the later passes.
  ia->LatticeDT.set(ELatticeStatus::Const,
                    CDataType().set(CDataType::DataType_Struct, -1, false, false, -1));
  CLatticeAccess acc = access(*o);
  CPassSCC::CLatticeDT dt = Pass->CalcLattice_DataType(acc);
  EXPECT_TRUE(dt.isTop());
}

TEST_F(Eval, AnIdReachesADependantOnceFromEachSource) {
  auto du = defUse();
  CExpInfo *next = reader(du.UseInfo);
  CExpInfo *other = rec(T.use(T.var("o")));
  // Gives the reader a second source, so the same id can reach it over two edges.
  next->insertDep(other, EDepType::Var);
  std::set<int> ids = {5};
  du.UseInfo->ActivateDepNodes(&ids);
  EXPECT_EQ(next->higherIds(), ids);
  // The id went round a loop and comes back from the same node: the
  // dependant is woken but not put back into recalculation.
  next->rare().HigherIds.clear();
  next->setStatus(ENodeStatus::Finish);
  du.UseInfo->ActivateDepNodes(&ids);
  EXPECT_TRUE(next->higherIds().empty());
  EXPECT_EQ(next->Status, ENodeStatus::Ready);
  // From another source it is delivered.
  other->ActivateDepNodes(&ids);
  EXPECT_EQ(next->higherIds(), ids);
}

TEST_F(EvalPhi, HandleSetsComeFromLiteralsDefinitionsAndJoins) {
  auto handle = [&](const char *name) {
    auto h = make_node<CFunctionHandle>(T.pos(), std::string(name));
    CExpInfo *r = rec(h);
    // The type has to be known first: the last cases below show that an unknown type leaves the
    // handle set open.
    r->LatticeDT.set(ELatticeStatus::Const, h->getDT());
    return std::make_pair(h, r);
  };
  auto [sinH, sinR] = handle("sin");
  auto [cosH, cosR] = handle("cos");
  auto set = [](CExpInfo *r) { return r->LatticeFuncHandle; };
  auto calc = [&](CExpInfo *r) {
    CLatticeAccess a = access(*r);
    return Pass->CalcLattice_FuncHandle(a);
  };
  CPassSCC::CLatticeFuncHandle l = calc(sinR);
  ASSERT_TRUE(l.isConst());
  ASSERT_EQ(l.Const.Handles->size(), 1u);
  EXPECT_EQ(*l.Const.Handles->begin(), sinH);
  // The calculator's result is stored by hand, so that the use and the phi below find the sets
  // when they read these records.
  sinR->LatticeFuncHandle = l;
  cosR->LatticeFuncHandle = calc(cosR);

  // A use has the handles of its definition.
  SDefUse du = defUse();
  du.UseInfo->LatticeDT.set(ELatticeStatus::Const, sinH->getDT());
  du.DefInfo->LatticeFuncHandle = set(sinR);
  l = calc(du.UseInfo);
  ASSERT_TRUE(l.isConst());
  EXPECT_EQ(l.Const.Handles->count(sinH), 1u);

  // sin on one path, cos on the other: both after the join.
  Phi p = phi(2);
  p.Info->LatticeDT.set(ELatticeStatus::Const, sinH->getDT());
  p.Ops[0]->LatticeFuncHandle = set(sinR);
  p.Ops[1]->LatticeFuncHandle = set(cosR);
  l = calc(p.Info);
  ASSERT_TRUE(l.isConst());
  EXPECT_EQ(l.Const.Handles->size(), 2u);

  // A value that is no handle has none; an unknown type leaves the set open.
  p.Info->LatticeDT.set(ELatticeStatus::Const, dbl());
  l = calc(p.Info);
  EXPECT_TRUE(l.isConst() && l.Const.Handles->empty());
  p.Info->LatticeDT.set(ELatticeStatus::Top);
  EXPECT_TRUE(calc(p.Info).isTop());
}
