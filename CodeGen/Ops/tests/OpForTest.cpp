// The for-range column, scalarisation, the scalar test of size vectors and
// the enumeration of index tuples.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/IR/MatrixASTCtrl.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using ForOps = OpFixture;
using ForOpsDeathTest = OpFixture;

// Runs the enumerator until valid() turns false and keeps a copy of Index at each stop, so the
// order of the result is the order of the walk. A shape that is not valid at the start gives an
// empty list.
std::vector<std::vector<int64_t>> tuples(const CSizeConstVec &shape) {
  std::vector<std::vector<int64_t>> r;
  for (CEnumArrayElements en(shape); en.valid(); en.next())
    r.push_back(en.Index);
  return r;
}

// A size vector literal 1 x n of the entries.
std::shared_ptr<CMatrixData> sizevec(const std::vector<exp_ptr> &e) {
  return make_node<CMatrixData>(CPos(), e, CDataType().setSizeType());
}

// Flag is set on the node after it is built. IsScalarFolds depends on it: the same bounds fold or
// stay undecided according to this flag.
std::shared_ptr<CAllInterval> interval(double lo, double hi, bool flag) {
  auto iv = make_node<CAllInterval>(CPos(), num(lo), num(hi));
  iv->Flag = flag;
  return iv;
}

} // namespace

TEST(EnumArrayElements, LastIndexFastest) {
  EXPECT_EQ(tuples({2, 3}),
            (std::vector<std::vector<int64_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  // One zero extent, even between nonzero ones, leaves no tuple at all, so a loop over the
  // elements has no first round.
  EXPECT_TRUE(tuples({2, 0, 3}).empty());
  EXPECT_EQ(tuples({4}).size(), 4u);
  EXPECT_EQ(tuples({4}).back(), (std::vector<int64_t>{3}));
}

// The literal is stored row by row, 1 2 3 above 4 5 6, and the counter is zero-based: counter 1
// picks the second column, 2 and 5, as a 2 x 1 value.
TEST_F(ForOps, ColumnValueAndSize) {
  auto r = literal({2, 3}, {1, 2, 3, 4, 5, 6});
  auto n = makeop_for(CPos(), r, num(1));
  EXPECT_EQ(n->Name, "For");
  EXPECT_TRUE(isop_for(n.get()));
  CalcFormat::ICalcVal_InPlace calc(nullptr, n, 0, std::cerr);
  EXPECT_TRUE(n->Op->CalcVal(n.get(), calc));
  ASSERT_TRUE(calc.Result);
  EXPECT_EQ(values(calc.Result), (std::vector<double>{2, 5}));
  EXPECT_EQ(calc.Result->getSize().getConstDimension(), (CSizeConstVec{2, 1}));
  // No constant counter: no value.
  auto m = makeop_for(CPos(), r, var());
  // A fresh calculator is needed here, since the first one still holds the column found above and
  // its Result would hide a missing value.
  CalcFormat::ICalcVal_InPlace calc2(nullptr, m, 0, std::cerr);
  m->Op->CalcVal(m.get(), calc2);
  EXPECT_FALSE(calc2.Result);

  // The row extent is kept and the column extent becomes 1, whatever the number of columns: 3 x 4
  // gives 3 x 1. An undecided column count therefore still gives a constant size.
  EXPECT_EQ(size(makeop_for(CPos(), var(D, 3, 4), var())).getConstDimension(),
            (CSizeConstVec{3, 1}));
  EXPECT_EQ(size(makeop_for(CPos(), varIv({{1, 1}, {1, 9}}), var())).getConstDimension(),
            (CSizeConstVec{1, 1}));
  // A row of unknown length, as a range with a step of unknown sign has.
  EXPECT_EQ(size(makeop_for(CPos(), varIv({{1, 1}, {0, CSizeInterval::Unbounded}}), var()))
                .getConstDimension(),
            (CSizeConstVec{1, 1}));
  auto open = var(D, 1, 1);
  open->getSize().setType(CSize::SizeType_NDim);
  EXPECT_EQ(size(makeop_for(CPos(), open, var())).Type, CSize::SizeType_NDim);
}

TEST_F(ForOps, ScalarizeTakesTheFirstElement) {
  auto a = makeop_scalarize_1st(CPos(), row({7, 8, 9}));
  EXPECT_EQ(a->Name, "Scalarize<1st>");
  EXPECT_TRUE(isop_scalarize(a.get()));
  EXPECT_TRUE(a->getSize().isScalar());
  EXPECT_EQ(a->getDT(), D);
  EXPECT_EQ(value(propagate(a)), 7);
  // The constructor takes the stop before the step, so this is 5, 7, 9, 11 and its first element
  // is 5.
  auto cv = make_node<CColonVector>(CPos(), num(5), num(11), num(2));
  EXPECT_EQ(value(propagate(makeop_scalarize_check(cv))), 5);
  auto s = var();
  // The comparison is by pointer: the wrapper is dropped and the very node inside it comes back,
  // not a copy.
  EXPECT_EQ(propagate(makeop_scalarize_1st(CPos(), wrap(s))), s);
  // In lowering: the element at (0, 0).
  auto x = var(D, 3, 3);
  auto n = makeop_scalarize_1st(CPos(), x);
  CFakeLoopify cb;
  exp_ptr slot = n;
  // The node is a scalar and gets no subscripts; the lowering itself supplies one zero for each
  // dimension of the operand.
  exp_list idx;
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  ASSERT_EQ(cb.Asked.size(), 1u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{0, 0}));
  EXPECT_NE(slot, n);
}

TEST_F(ForOpsDeathTest, CheckedScalarizeRejectsKnownMatrices) {
  auto c = makeop_scalarize_check(var(D, 2, 2));
  EXPECT_EQ(c->Name, "Scalarize<check>");
  EXPECT_TRUE(isop_scalarize(c.get()));
  EXPECT_EXIT(c->Op->PostSCC(nullptr, c.get()), testing::ExitedWithCode(73),
              "E00073 Error: Expecting scalar operand");
  // Undecided and first-element forms pass.
  auto u = makeop_scalarize_check(varIv({{1, 3}, {1, 1}}));
  // Returning from the call is the check: extents [1, 3] x 1 may still be 1 x 1, and a rejection
  // would exit the process as in the case above.
  u->Op->PostSCC(nullptr, u.get());
  auto f = makeop_scalarize_1st(CPos(), var(D, 2, 2));
  f->Op->PostSCC(nullptr, f.get());
  // An operand that became a scalar after the node was built (a rewrite of
  // an index range) is its own first element.
  auto x = var();
  auto s = makeop_scalarize_1st(CPos(), x);
  exp_ptr slot = s;
  SConstPropagationOptions o(Language_Matlab);
  EXPECT_TRUE(s->Op->ConstPropagation(slot, s, o));
  EXPECT_EQ(slot.get(), x.get());
}

TEST_F(ForOps, IsScalarFolds) {
  auto fold = [&](std::vector<exp_ptr> e) {
    return propagate(makeop_isscalar(CPos(), sizevec(e)));
  };
  exp_ptr t = fold({num(1), num(1)});
  EXPECT_EQ(value(t), 1);
  EXPECT_EQ(t->getDT(), B);
  EXPECT_EQ(value(fold({num(1), num(3)})), 0);
  auto n = makeop_isscalar(CPos(), sizevec({var(), num(1)}));
  EXPECT_EQ(propagate(n), n);
  EXPECT_EQ(n->getDT(), B);
  EXPECT_TRUE(n->getSize().isScalar());
  // The bounds 2 to 4 exclude 1, which decides the answer without a constant extent. The bounds 0
  // to 1 below include 1, so that node stays until Flag is set.
  EXPECT_EQ(value(fold({interval(2, 4, false), num(1)})), 0);
  auto u = makeop_isscalar(CPos(), sizevec({interval(0, 1, false), num(1)}));
  EXPECT_EQ(propagate(u), u);
  EXPECT_EQ(value(fold({interval(0, 1, true), num(1)})), 0);
  EXPECT_EQ(value(propagate(makeop_isscalar(CPos(), wrap(num(1))))), 1);
}

TEST_F(ForOps, ScalarCompareFormula) {
  auto e = var(D, 1, 3);
  CalcFormat::ICalcSize_InPlace calc(nullptr, e, 0, std::cerr);
  // With true the formula is the negated test, a LogicalNot around IsScalar; with false, as
  // further down, the IsScalar node is the root. For 1 x 3 the inner test folds to 0.
  exp_ptr f = make_scalar_compare_formula(calc, e, true);
  ASSERT_EQ(isop_scalar_unary(f.get()), SO::LogicalNot);
  auto is = std::static_pointer_cast<COperator>(f)->Child[0].ptr();
  auto isn = std::dynamic_pointer_cast<COperator>(is);
  ASSERT_TRUE(isn);
  EXPECT_EQ(isn->Name, "IsScalar");
  EXPECT_TRUE(std::dynamic_pointer_cast<CMatrixData>(isn->Child[0].ptr()));
  EXPECT_EQ(value(propagate(isn)), 0);
  // No size known: a size query.
  auto u = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "u"), UseDef_Use);
  exp_ptr g = make_scalar_compare_formula(calc, u, false);
  auto gn = std::dynamic_pointer_cast<COperator>(g);
  ASSERT_TRUE(gn);
  EXPECT_TRUE(std::dynamic_pointer_cast<CSizeOf>(gn->Child[0].ptr()));
}

TEST_F(ForOps, LoweringTakesTheRowOfTheElementAndTheLoopsColumn) {
  auto range = var(D, 3, 4);
  auto v = make_node<CVariable>(CPos(), "i");
  auto loop =
      make_node<CForStatement>(CPos(), CPos(), make_node<CVariableRef>(CPos(), v, UseDef_Def),
                               range, make_node<CBlock>(CPos()));
  // The loop statement builds this assignment itself from the variable and the range, and its
  // right side is the column operator under test.
  auto assign = std::dynamic_pointer_cast<CAssignStatement>(loop->Assign.ptr());
  ASSERT_TRUE(assign);
  auto column = std::dynamic_pointer_cast<COperator>(assign->Exp->Right.ptr());
  ASSERT_TRUE(isop_for(column.get()));
  // The loop generator answers the counter with its index list: a
  // placeholder, then the variable of the loop over the columns.
  auto j = var(CDataType().setSizeType());
  CFakeLoopify cb;
  cb.Answer = [&](const exp_list &, exp_ptr e) -> exp_ptr {
    if (!std::dynamic_pointer_cast<CForReference>(e))
      return nullptr;
    // The two entries differ so that a mix-up shows: taking the placeholder would record column 0,
    // while j is no constant and is recorded as -1.
    return make_node<CMatrixData>(CPos(), exp_list{make_constsize(CPos(), 0), j},
                                  CDataType().setSizeType());
  };
  exp_ptr slot = column;
  // A single subscript is enough, as the column has one element per row; the range's second
  // subscript comes from the counter.
  exp_list idx{make_constsize(CPos(), 2)};
  column->Op->Loopify(slot, column, idx, nullptr, cb);
  ASSERT_EQ(cb.Asked.size(), 2u);
  // The range's element at (row of the element, column of the loop).
  EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{2, -1}));
  EXPECT_NE(slot, column);
}
