// Reductions, whole-operand equality and the balanced combination.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Reduce = OpFixture;

std::shared_ptr<CColonVector> colon(double b, double s, double e) {
  auto cv = make_node<CColonVector>(CPos(), num(b), num(e), num(s));
  cv->getDT() = D;
  auto n = CColonVector::getConstIterationCount(b, e, s);
  cv->getSize().setConstDimension(1, n ? *n : 0);
  return cv;
}

std::shared_ptr<COperator> reduce(SO::CBinaryOp *op, exp_ptr x, exp_ptr init = nullptr) {
  auto n = makeop_reduce(CPos(), op, init, x, nullptr);
  n->getDT() = D;
  return n;
}

// The scalar inside the 1 x 1 result.
exp_ptr inner(const exp_ptr &e) {
  auto m = std::dynamic_pointer_cast<CMatrix>(e);
  EXPECT_TRUE(m) << (e ? e->getInfo() : "null");
  return m ? m->Data.ptr() : e;
}

} // namespace

TEST_F(Reduce, BalancedCombination) {
  auto a = var(), b = var(), c = var(), d = var(), e = var();
  exp_ptr r = makeop_scalar_reducevec(CPos(), SO::Add, {a, b, c, d, e});
  // ((a + b) + (c + d)) + e
  ASSERT_EQ(isop_scalar_binary(r.get()), SO::Add);
  auto top = std::static_pointer_cast<COperator>(r);
  EXPECT_EQ(top->Child[1].ptr(), e);
  auto left = std::static_pointer_cast<COperator>(top->Child[0].ptr());
  EXPECT_EQ(isop_scalar_binary(left->Child[0].get()), SO::Add);
  EXPECT_EQ(isop_scalar_binary(left->Child[1].get()), SO::Add);
  EXPECT_EQ(makeop_scalar_reducevec(CPos(), SO::Add, {a}), a);
  EXPECT_EQ(value(makeop_scalar_reducevec(CPos(), SO::Add, {}, 7, I32)), 7);
  // Constants fold pair by pair: 1:4 sums to 10.
  EXPECT_EQ(value(makeop_scalar_reducevec(CPos(), SO::Add, {num(1), num(2), num(3), num(4)})), 10);
}

TEST_F(Reduce, ConditionsOfLiterals) {
  auto c = makeop_ifcond(CPos(), row({1, 2, 0}));
  EXPECT_EQ(c->Name, "Reduce(" + SO::LogicalAndStrict->Name + ")");
  EXPECT_EQ(isop_reduce(c.get()), SO::LogicalAndStrict);
  EXPECT_EQ(value(inner(propagate(c))), 0);
  EXPECT_EQ(value(inner(propagate(makeop_ifcond(CPos(), row({1, 2, 3}))))), 1);
  auto empty = makeop_ifcond(CPos(), make_node<CMatrixData>(CPos(), D));
  EXPECT_EQ(value(inner(propagate(empty))), 0);
  std::vector<CDataType> types{D};
  EXPECT_EQ(c->Op->CalcDataType(types, c.get(), Language_Matlab).Type, CDataType::DataType_Bool);
}

TEST_F(Reduce, RangesAndConstants) {
  EXPECT_EQ(value(inner(propagate(reduce(SO::Add, colon(1, 1, 4), num(0))))), 10);
  // An end that is a value of the range gives the maximum at once.
  exp_ptr m = inner(propagate(reduce(SO::Max, colon(1, 2, 9))));
  EXPECT_EQ(value(m), 9);
  EXPECT_EQ(value(inner(propagate(reduce(SO::Min, colon(9, -2, 1))))), 1);
  // 1:2:10 ends at 9, not 10: unrolled instead.
  EXPECT_EQ(value(inner(propagate(reduce(SO::Max, colon(1, 2, 10))))), 9);
  // An empty range is no end point.
  auto e = reduce(SO::Max, colon(5, 1, 1), num(-INFINITY));
  EXPECT_TRUE(std::isinf(value(inner(propagate(e)))));
  // A range of unknown direction stays.
  auto s = make_node<CColonVector>(CPos(), num(1), num(9), var());
  s->getDT() = D;
  auto open = reduce(SO::Max, s);
  EXPECT_EQ(propagate(open), open);
  // min and max ignore NaN.
  EXPECT_EQ(value(inner(propagate(reduce(SO::Max, row({1, NAN, 3}))))), 3);
  EXPECT_TRUE(std::isnan(value(inner(propagate(reduce(SO::Min, row({NAN, NAN})))))));
  EXPECT_EQ(value(inner(propagate(reduce(SO::Add, literal({2, 3}, {1, 2, 3, 4, 5, 6}))))), 21);
  EXPECT_EQ(value(inner(propagate(reduce(SO::Add, wrap(num(4)), num(0))))), 4);
}

TEST_F(Reduce, MaxOfADifferenceWithOneConstant) {
  auto x = var(D, 3, 3);
  auto diff = makeop_comp_binary(CPos(), SO::Sub, x, wrap(num(5)));
  exp_ptr r = propagate(reduce(SO::Max, diff));
  ASSERT_EQ(isop_scalar_binary(r.get()), SO::Sub);
  auto n = std::static_pointer_cast<COperator>(r);
  EXPECT_EQ(isop_reduce(n->Child[0].get()), SO::Max);
  EXPECT_EQ(value(n->Child[1].ptr()), 5);
  auto minr = reduce(SO::Min, makeop_comp_binary(CPos(), SO::Sub, x, wrap(num(5))));
  EXPECT_EQ(propagate(minr), minr);
  // X - C with a constant matrix C is no shift.
  auto mat = reduce(SO::Max, makeop_comp_binary(CPos(), SO::Sub, x, literal({3, 3}, {})));
  EXPECT_EQ(propagate(mat), mat);
}

TEST_F(Reduce, ConcatenationsReducePartByPart) {
  auto x = var(D, 1, 2), y = var(D, 1, 3);
  auto cat = makeop_cat_noopt(CPos(), 1, {x, y});
  exp_ptr r = inner(propagate(makeop_ifcond(CPos(), cat)));
  ASSERT_EQ(isop_scalar_binary(r.get()), SO::LogicalAndStrict);
  auto n = std::static_pointer_cast<COperator>(r);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(isop_scalarize(n->Child[i].get()));
    auto part = std::static_pointer_cast<COperator>(n->Child[i].ptr())->Child[0].ptr();
    ASSERT_EQ(isop_reduce(part.get()), SO::LogicalAndStrict);
    auto *op = dynamic_cast<COpReduce *>(std::static_pointer_cast<COperator>(part)->Op.get());
    EXPECT_EQ(value(op->InitVal), 1);
  }
}

TEST_F(Reduce, ScalarOperandsNeedNoLoop) {
  auto s = var();
  auto n = reduce(SO::Add, s, num(0));
  CFakeLoopify cb;
  exp_ptr slot = n;
  exp_list idx;
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  // 0 + s is s.
  EXPECT_EQ(slot, s);
  auto c = makeop_ifcond(CPos(), var());
  c->getDT() = B;
  slot = c;
  c->Op->Loopify(slot, c, idx, nullptr, cb);
  EXPECT_NE(slot, c);
  EXPECT_EQ(slot->getDT(), B);
  EXPECT_EQ(cb.Asked.size(), 2u);
}

TEST_F(Reduce, OneDimension) {
  // Over an extent of 1 nothing is combined, but the reduction's type stays.
  auto x = var(I8, 1, 4);
  auto n = makeop_reduce1dim(CPos(), SO::Add, num(0), x, 0);
  EXPECT_EQ(n->Name, "Reduce1Dim(" + SO::Add->Name + ")");
  EXPECT_EQ(isop_reduce(n.get()), nullptr);
  n->getDT() = D;
  exp_ptr r = propagate(n);
  auto c = isop_typecast(r.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, D);
  // Along the only non-singleton dimension: the whole-operand reduction.
  auto w = makeop_reduce1dim(CPos(), SO::Add, num(0), var(D, 1, 4), 1);
  EXPECT_EQ(isop_reduce(propagate(w).get()), SO::Add);
  // Along the last of three dimensions: two dimensions are left.
  auto t = makeop_reduce1dim(CPos(), SO::Add, num(0), varIv({{2, 2}, {3, 3}, {4, 4}}), 2);
  EXPECT_EQ(size(t).getConstDimension(), (CSizeConstVec{2, 3}));
  auto m = makeop_reduce1dim(CPos(), SO::Add, num(0), var(D, 2, 3), 0);
  EXPECT_EQ(size(m).getConstDimension(), (CSizeConstVec{1, 3}));
}

// The minimum or maximum of slices of no element is no element: the zero
// extent stays, and a constant operand folds to the empty array. A sum
// still gives one value per slice.
TEST_F(Reduce, ExtremesAlongAZeroExtentAreEmpty) {
  for (auto *op : {SO::Max, SO::Min}) {
    auto n = makeop_reduce1dim(CPos(), op, nullptr, var(D, 0, 3), 0);
    n->getDT() = D;
    EXPECT_EQ(size(n).getConstDimension(), (CSizeConstVec{0, 3})) << op->Name;
    exp_ptr r = propagate(n);
    auto md = std::dynamic_pointer_cast<CMatrixData>(r);
    ASSERT_TRUE(md) << op->Name;
    EXPECT_TRUE(md->Data.empty());
    EXPECT_EQ(md->getSize().getConstDimension(), (CSizeConstVec{0, 3}));
    EXPECT_EQ(md->getDT(), D);
    // Along the other extent each of the no rows has its extreme.
    auto rows = makeop_reduce1dim(CPos(), op, nullptr, var(D, 0, 3), 1);
    EXPECT_EQ(size(rows).getConstDimension(), (CSizeConstVec{0, 1}));
  }
  auto s = makeop_reduce1dim(CPos(), SO::Add, num(0), var(D, 0, 3), 0);
  EXPECT_EQ(size(s).getConstDimension(), (CSizeConstVec{1, 3}));
}

namespace {
// Extents known only at run time.
class CRunTimeSizes : public CFakeLoopify {
public:
  std::shared_ptr<CVariable> V = make_node<CVariable>(CPos(), "n");
  exp_ptr LoopifySize(exp_ptr, dim_t) override {
    auto r = make_node<CVariableRef>(CPos(), V, UseDef_Use);
    r->getDT() = CDataType().setSizeType();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
};
} // namespace

TEST_F(Reduce, Equality) {
  auto eq = [&](exp_ptr a, exp_ptr b) { return propagate(makeop_equal(CPos(), a, b)); };
  auto n = makeop_equal(CPos(), row({1, 2}), row({1, 2}));
  EXPECT_EQ(n->Name, "Equal");
  EXPECT_EQ(n->getDT(), B);
  EXPECT_EQ(value(inner(eq(row({1, 2}), row({1, 2})))), 1);
  EXPECT_EQ(value(inner(eq(row({1, 2}), row({1, 3})))), 0);
  // A size difference is false, not an error.
  EXPECT_EQ(value(inner(eq(row({1, 2}), row({1, 2}, true)))), 0);
  EXPECT_EQ(value(inner(eq(row({NAN}), row({NAN})))), 0);
  // A value equals itself only when it cannot hold NaN.
  auto k = var(I32, 2, 2);
  EXPECT_EQ(value(eq(k, MatrixAST::clone(k))), 1);
  auto x = var(D, 2, 2);
  auto nx = makeop_equal(CPos(), x, MatrixAST::clone(x));
  EXPECT_EQ(propagate(nx), nx);
  // Lowering: one size test per dimension, joined before the element loop.
  CRunTimeSizes cb;
  auto m = makeop_equal(CPos(), var(D, 2, 3), var(D, 2, 3));
  exp_list tests = COpEqual::LoopifySizeTests(m.get(), cb);
  ASSERT_EQ(tests.size(), 2u);
  for (auto &t : tests)
    EXPECT_EQ(isop_scalar_binary(t.get()), SO::Equal);
  // Two scalars compare directly.
  auto s = makeop_equal(CPos(), var(), var());
  exp_ptr slot = s;
  exp_list idx;
  s->Op->Loopify(slot, s, idx, nullptr, cb);
  EXPECT_EQ(isop_scalar_binary(slot.get()), SO::Equal);
  EXPECT_FALSE(s->Op->InsertComplexConv(0));
  EXPECT_TRUE(s->Op->InsertComplexConv(1));
}

namespace {
// The parts of a lowered one-dimension reduction: tmp = start; blank;
// for (i = begin; i < end; ...) tmp = tmp op element; blank.
struct SLowered {
  std::shared_ptr<CLambdaExpr> Lambda;
  std::shared_ptr<CVariable> Acc;
  exp_ptr Start;
  std::shared_ptr<CCRangeLoop> Loop;
  exp_ptr Step;
};

std::vector<std::shared_ptr<CStatement>> statements(const CBlock &b) {
  std::vector<std::shared_ptr<CStatement>> r;
  for (auto &s : b.Statements)
    r.push_back(s.ptr());
  return r;
}

SLowered split(const exp_ptr &slot) {
  SLowered r;
  r.Lambda = std::dynamic_pointer_cast<CLambdaExpr>(slot);
  EXPECT_TRUE(r.Lambda) << (slot ? slot->getInfo() : "null");
  if (!r.Lambda)
    return r;
  auto st = statements(*r.Lambda->Stmts);
  EXPECT_EQ(st.size(), 4u);
  if (st.size() != 4u)
    return r;
  auto first = std::dynamic_pointer_cast<CAssignStatement>(st[0]);
  EXPECT_TRUE(first && first->Exp->getLeftVar());
  r.Acc = first->Exp->getLeftVar()->getVar();
  r.Start = first->Exp->Right.ptr();
  for (size_t i : {1, 3}) {
    auto blank = std::dynamic_pointer_cast<CEmptyStatement>(st[i]);
    EXPECT_TRUE(blank && blank->NoLines == 1);
  }
  r.Loop = std::dynamic_pointer_cast<CCRangeLoop>(st[2]);
  EXPECT_TRUE(r.Loop);
  if (!r.Loop)
    return r;
  auto body = statements(*r.Loop->getBody());
  EXPECT_EQ(body.size(), 1u);
  auto step = body.empty() ? nullptr : std::dynamic_pointer_cast<CAssignStatement>(body[0]);
  EXPECT_TRUE(step);
  if (step) {
    EXPECT_EQ(step->Exp->getLeftVar()->getVar(), r.Acc);
    r.Step = step->Exp->Right.ptr();
  }
  return r;
}
} // namespace

TEST_F(Reduce, OneDimensionLowering) {
  struct SCase {
    SO::CBinaryOp *Op;
    bool Init;
    dim_t Dim;
    std::vector<int64_t> In;
    // The element's indices: -1 is the loop variable.
    std::vector<int64_t> Element;
    int64_t Begin;
  };
  const SCase cases[] = {
      {SO::Add, true, 0, {0, 2}, {-1, 2}, 0},
      // Missing entries up to the reduced dimension are 0.
      {SO::Add, true, 1, {}, {0, -1}, 0},
      {SO::Mul, true, 2, {1}, {1, 0, -1}, 0},
      // Without an initial value the first element starts and the loop
      // begins after it.
      {SO::Max, false, 1, {1, 0}, {1, -1}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Op->Name + " along " + std::to_string(c.Dim));
    auto x = varIv({{2, 2}, {3, 3}, {1, 5}});
    auto n = makeop_reduce1dim(CPos(), c.Op, c.Init ? num(0) : nullptr, x, c.Dim);
    n->getDT() = D;
    CRunTimeSizes cb;
    exp_list idx;
    for (auto i : c.In)
      idx.push_back(make_constsize(CPos(), i));
    exp_ptr slot = n;
    n->Op->Loopify(slot, n, idx, nullptr, cb);
    SLowered l = split(slot);
    ASSERT_TRUE(l.Step);
    // The value of the lambda is the accumulator, a scalar of the node's type.
    auto value = std::dynamic_pointer_cast<CVariableRef>(l.Lambda->Exp.ptr());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getVar(), l.Acc);
    EXPECT_EQ(l.Acc->getDT(), D);
    EXPECT_EQ(l.Loop->getVar()->getDT(), CDataType().setSizeType());
    EXPECT_EQ(OpTestUtil::value(l.Loop->getBegin()), double(c.Begin));
    auto end = std::dynamic_pointer_cast<CVariableRef>(l.Loop->getEnd());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->getVar(), cb.V);
    const int64_t trips[] = {2, 3, 5};
    EXPECT_EQ(l.Loop->WorstCaseTripCount, trips[c.Dim]);
    // tmp = tmp op element, the element at the loop variable.
    ASSERT_EQ(isop_scalar_binary(l.Step.get()), c.Op);
    auto step = std::static_pointer_cast<COperator>(l.Step);
    auto acc = std::dynamic_pointer_cast<CVariableRef>(step->Child[0].ptr());
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->getVar(), l.Acc);
    ASSERT_FALSE(cb.Asked.empty());
    EXPECT_EQ(cb.Asked.back().first, x);
    EXPECT_EQ(cb.Asked.back().second, c.Element);
    auto access = std::dynamic_pointer_cast<CArrayAccess>(step->Child[1].ptr());
    ASSERT_TRUE(access);
    auto loopVar = std::dynamic_pointer_cast<CVariableRef>(access->Access[size_t(c.Dim)].ptr());
    ASSERT_TRUE(loopVar);
    EXPECT_EQ(loopVar->getVar(), l.Loop->getVar());
    if (c.Init) {
      EXPECT_EQ(OpTestUtil::value(l.Start), 0);
      EXPECT_EQ(cb.Asked.size(), 1u);
    } else {
      // The start is the element at index 0 of the reduced dimension.
      ASSERT_EQ(cb.Asked.size(), 2u);
      auto first = c.Element;
      first[size_t(c.Dim)] = 0;
      EXPECT_EQ(cb.Asked.front().second, first);
    }
    // The caller's index expressions are left as they were.
    ASSERT_EQ(idx.size(), c.In.size());
    for (size_t i = 0; i < idx.size(); ++i)
      EXPECT_EQ(OpTestUtil::value(idx[i]), double(c.In[i]));
  }
  // The extent of the reduced dimension is 1, the others are the operand's.
  auto n = makeop_reduce1dim(CPos(), SO::Add, num(0), var(D, 2, 3), 1);
  CFakeLoopify sizes;
  exp_ptr slot = n;
  EXPECT_EQ(OpTestUtil::value(n->Op->LoopifySize(slot, n, 1, sizes)), 1);
  EXPECT_EQ(OpTestUtil::value(n->Op->LoopifySize(slot, n, 0, sizes)), 2);
}

TEST_F(Reduce, OneDimensionOfAScalarNeedsNoLoop) {
  auto s = var(I8);
  auto n = makeop_reduce1dim(CPos(), SO::Add, num(1), s, 0);
  n->getDT() = D;
  CFakeLoopify cb;
  exp_ptr slot = n;
  exp_list idx;
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  // 1 + s in the reduction's type.
  EXPECT_FALSE(std::dynamic_pointer_cast<CLambdaExpr>(slot));
  EXPECT_EQ(slot->getDT(), D);
  ASSERT_EQ(cb.Asked.size(), 1u);
  EXPECT_EQ(cb.Asked[0].first, s);
}

namespace {
// A loop generator that allows unrolling up to a count.
class CUnrolling : public CFakeLoopify {
public:
  int64_t Limit = 25;
  bool CanUnroll(int64_t n, exp_ptr) override { return n <= Limit; }
};

// The depth of the scalar binary nodes of op above the leaves.
int depth(const exp_ptr &e, SO::CBinaryOp *op) {
  if (isop_scalar_binary(e.get()) != op)
    return 0;
  auto n = std::static_pointer_cast<COperator>(e);
  return 1 + std::max(depth(n->Child[0].ptr(), op), depth(n->Child[1].ptr(), op));
}
} // namespace

TEST_F(Reduce, SmallOperandsUnroll) {
  // Every element once, last index fastest; min and max group freely
  // (balanced), sums and products keep the loop's order from the initial
  // value on.
  struct SCase {
    SO::CBinaryOp *Op;
    bool Init;
    // Of the combination of four elements.
    int Depth;
  };
  const SCase cases[] = {{SO::Max, false, 2}, {SO::Add, true, 3}, {SO::Mul, true, 3}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Op->Name);
    auto n = reduce(c.Op, var(D, 2, 2), c.Init ? num(c.Op == SO::Mul ? 1 : 0) : nullptr);
    CUnrolling cb;
    exp_ptr slot = n;
    exp_list idx;
    n->Op->Loopify(slot, n, idx, nullptr, cb);
    EXPECT_FALSE(std::dynamic_pointer_cast<CLambdaExpr>(slot));
    ASSERT_EQ(cb.Asked.size(), 4u);
    EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(cb.Asked[2].second, (std::vector<int64_t>{1, 0}));
    // The neutral initial value folds away; the order stays.
    EXPECT_EQ(depth(slot, c.Op), c.Depth);
  }
  // Over the limit the accumulator loop stays.
  auto big = reduce(SO::Add, var(D, 2, 3), num(0));
  CUnrolling few;
  few.Limit = 5;
  exp_ptr slot = big;
  exp_list idx;
  big->Op->Loopify(slot, big, idx, nullptr, few);
  EXPECT_TRUE(std::dynamic_pointer_cast<CLambdaExpr>(slot));
}

TEST_F(Reduce, OneDimensionUnrollsAlongItsDimension) {
  auto n = makeop_reduce1dim(CPos(), SO::Add, num(0), var(D, 2, 3), 1);
  n->getDT() = D;
  CUnrolling cb;
  exp_ptr slot = n;
  exp_list idx{make_constsize(CPos(), 1), make_constsize(CPos(), 0)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_FALSE(std::dynamic_pointer_cast<CLambdaExpr>(slot));
  ASSERT_EQ(cb.Asked.size(), 3u);
  for (int64_t k = 0; k < 3; ++k)
    EXPECT_EQ(cb.Asked[size_t(k)].second, (std::vector<int64_t>{1, k}));
  EXPECT_EQ(OpTestUtil::value(idx[1]), 0);
}
