// Concatenation: the factory's shortcut, flattening and merging of constant
// runs, sizes, the extent checks and the element chain.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Cat = OpFixture;
using CatDeathTest = OpFixture;

std::string stderrOf(const std::function<void()> &f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

std::shared_ptr<COperator> asOp(const exp_ptr &e) {
  return std::dynamic_pointer_cast<COperator>(e);
}

} // namespace

// The factory returns a single operand itself, without a node around it, and no operand at all
// gives an empty 0 x 0 double literal. The noopt variant keeps the node in both name and kind,
// which the tests below need to look at an unchanged concatenation.
TEST_F(Cat, OneOperandAndNone) {
  auto x = var(D, 2, 2);
  EXPECT_EQ(makeop_cat(CPos(), 1, {x}), x);
  exp_ptr e = makeop_cat(CPos(), 1, {});
  auto md = std::dynamic_pointer_cast<CMatrixData>(e);
  ASSERT_TRUE(md);
  EXPECT_EQ(md->getDT(), D);
  EXPECT_EQ(md->getShape(), (CSizeConstVec{0, 0}));
  auto n = makeop_cat_noopt(CPos(), 1, {x});
  EXPECT_EQ(n->Name, "Cat(1)");
  EXPECT_TRUE(isop_cat(n.get()));
}

TEST_F(Cat, FlattensAlongTheSameDimensionOnly) {
  auto a = var(D, 1, 2), b = var(D, 1, 2), c = var(D, 1, 2);
  auto inner = makeop_cat_noopt(CPos(), 1, {a, b});
  auto outer = makeop_cat_noopt(CPos(), 1, {inner, c});
  // The node is rewritten in place and returned, so pointers to outer stay valid while its list of
  // operands grows from 2 to 3.
  EXPECT_EQ(propagate(outer), outer);
  ASSERT_EQ(outer->Child.size(), 3u);
  EXPECT_EQ(outer->Child[1].ptr(), b);
  // [a; b] beside c must stay nested: taking it apart along dimension 1 would put a and b next to
  // each other. The extents, 2 x 2 beside 1 x 2, do not fit, but for operands that are not
  // constant that is checked later, in PostSCC.
  auto rows = makeop_cat_noopt(CPos(), 0, {a, b});
  auto mixed = makeop_cat_noopt(CPos(), 1, {rows, c});
  EXPECT_EQ(propagate(mixed), mixed);
  EXPECT_EQ(mixed->Child.size(), 2u);
  EXPECT_EQ(mixed->Child[0].ptr(), rows);
}

TEST_F(Cat, AdjacentConstantsMerge) {
  auto x = var(D, 1, 2), y = var(D, 1, 2);
  // Only neighbours may merge, as the order of the operands is the order of the elements. The run
  // 1, 2 becomes one literal between x and y, so four operands become three.
  auto n = makeop_cat_noopt(CPos(), 1, {x, num(1), num(2), y});
  EXPECT_EQ(propagate(n), n);
  ASSERT_EQ(n->Child.size(), 3u);
  EXPECT_EQ(values(n->Child[1].ptr()), (std::vector<double>{1, 2}));
  EXPECT_EQ(n->Child[0].ptr(), x);
  EXPECT_EQ(n->Child[2].ptr(), y);
  // [] beside [1 2] is [1 2].
  exp_ptr r = makeop_cat(CPos(), 1, {make_node<CMatrixData>(CPos(), D), row({1, 2})});
  // An empty 0 x 0 operand adds nothing and does not have to match the other extents.
  EXPECT_EQ(values(r), (std::vector<double>{1, 2}));
  EXPECT_EQ(r->getSize().getConstDimension(), (CSizeConstVec{1, 2}));
  // Rows stacked: [1 2; 3 4].
  exp_ptr m = makeop_cat(CPos(), 0, {row({1, 2}), row({3, 4})});
  EXPECT_EQ(m->getSize().getConstDimension(), (CSizeConstVec{2, 2}));
  EXPECT_EQ(values(m), (std::vector<double>{1, 2, 3, 4}));
  // Columns: [[1; 2] [3; 4]] is [1 3; 2 4].
  exp_ptr c = makeop_cat(CPos(), 1, {row({1, 2}, true), row({3, 4}, true)});
  // values() lists the elements row by row, so joining two columns interleaves them. Simply
  // appending one after the other would give 1 2 3 4.
  EXPECT_EQ(values(c), (std::vector<double>{1, 3, 2, 4}));
}

TEST_F(CatDeathTest, InconsistentConstantsEndTheCompilation) {
  // Having no elements is not enough to be skipped: a 0 x 3 operand still has three columns, which
  // do not match the two of [1 2].
  auto zero3 = make_node<CMatrixData>(CPos(), CSizeConstVec{0, 3}, D);
  EXPECT_EXIT(makeop_cat(CPos(), 0, {zero3, row({1, 2})}), testing::ExitedWithCode(66),
              "E00066 Error: Dimensions are not consistent.");
  EXPECT_EXIT(makeop_cat(CPos(), 0, {row({1, 2, 3}), row({1, 2})}), testing::ExitedWithCode(66),
              "Dimensions are not consistent");
  // After the propagation, for operands that are not constant.
  auto n = makeop_cat_noopt(CPos(), 0, {var(D, 1, 3), var(D, 1, 2)});
  // The factory accepted these operands, so the check has to be called by itself here.
  EXPECT_EXIT(n->Op->PostSCC(nullptr, n.get()), testing::ExitedWithCode(66),
              "Dimensions are not consistent");
}

TEST_F(Cat, SizesAndUndecidedExtents) {
  // Along the joined dimension the limits add up: 3 + 1 = 4 and 3 + 4 = 7. The other dimension
  // stays at 2.
  auto n = makeop_cat_noopt(CPos(), 1, {var(D, 2, 3), varIv({{2, 2}, {1, 4}})});
  CSize s = size(n);
  ASSERT_EQ(s.Intervals.size(), 2u);
  EXPECT_EQ(s.Intervals[0].format(), "2");
  EXPECT_EQ(s.Intervals[1].Min, 4);
  EXPECT_EQ(s.Intervals[1].Max, 7);
  // The 0 x 0 operand leaves the size at 2 x 3 and raises no warning, although its 0 rows differ
  // from 2.
  auto e = makeop_cat_noopt(CPos(), 1, {var(D, 2, 3), var(D, 0, 0)});
  EXPECT_EQ(size(e).getConstDimension(), (CSizeConstVec{2, 3}));
  EXPECT_EQ(stderrOf([&] { e->Op->PostSCC(nullptr, e.get()); }), "");
  // The second operand has 1 to 3 rows and the first has 2. They may match, so this is a warning
  // and not an error. The message counts dimensions from 1.
  auto u = makeop_cat_noopt(CPos(), 1, {var(D, 2, 3), varIv({{1, 3}, {2, 2}})});
  std::string err = stderrOf([&] { u->Op->PostSCC(nullptr, u.get()); });
  EXPECT_NE(err.find("W00083 Warning: Operator Cat: Cannot detect if dimension 1 match"),
            std::string::npos)
      << err;
  // The type merges every operand's; the range is their union.
  auto t = makeop_cat_noopt(CPos(), 1, {var(I32, 1, 1, 0, 5), var(I32, 1, 1, -3, 2)});
  EXPECT_EQ(t->getDT(), I32);
  CValRange r = range(t);
  EXPECT_EQ(r.Lower, -3);
  EXPECT_EQ(r.Upper, 5);
}

TEST_F(Cat, ElementIsAChainOverTheOperands) {
  auto a = var(D, 2, 2), b = var(D, 2, 1);
  auto n = makeop_cat_noopt(CPos(), 1, {a, b});
  CFakeLoopify cb;
  exp_ptr self = n;
  // Two columns of a and one of b make three along the joined dimension, while the two rows are
  // shared and counted once.
  EXPECT_EQ(value(n->Op->LoopifySize(self, n, 1, cb)), 3);
  EXPECT_EQ(value(n->Op->LoopifySize(self, n, 0, cb)), 2);
  auto i = var(CDataType().setSizeType()), j = var(CDataType().setSizeType());
  // The slot is replaced by the generated lambda, so n is kept apart to call the operator on.
  exp_ptr slot = n;
  exp_list idx{i, j};
  n->Op->Loopify(slot, n, idx, cb.Func, cb);
  auto lambda = std::dynamic_pointer_cast<CLambdaExpr>(slot);
  ASSERT_TRUE(lambda);
  ASSERT_EQ(lambda->Stmts->Statements.size(), 1u);
  auto ifs = std::dynamic_pointer_cast<CIfStatement>(lambda->Stmts->Statements.front().ptr());
  ASSERT_TRUE(ifs);
  // The callback is asked once per operand, in operand order, so the entries can be told apart by
  // their extents.
  ASSERT_EQ(cb.Asked.size(), 2u);
  EXPECT_EQ(cb.Asked[0].first->getSize().getConstDimension(), (CSizeConstVec{2, 2}));
  EXPECT_EQ(cb.Asked[1].first->getSize().getConstDimension(), (CSizeConstVec{2, 1}));
  // if j < 2: tmp = A(i, j) else tmp = b(i, j - 2); the offset 0 of the
  // first operand is folded away.
  ASSERT_EQ(ifs->CondBodies.size(), 2u);
  EXPECT_TRUE(ifs->CondBodies[0].Cond);
  // Returns the right side of the first statement in branch k, or null if that is not an array
  // access. The checks below use this to make sure each branch reads from an operand.
  auto assign = [&](size_t k) {
    auto st = std::dynamic_pointer_cast<CAssignStatement>(
        ifs->CondBodies[k].Body->Statements.front().ptr());
    EXPECT_TRUE(st);
    return std::dynamic_pointer_cast<CArrayAccess>(st->Exp->Right.ptr());
  };
  ASSERT_TRUE(assign(0));
  ASSERT_TRUE(assign(1));
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{-1, -1}));
}
