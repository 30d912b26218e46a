// Transpose and permutation of dimensions.
#include "CodeGen/Ops/tests/OpTestUtil.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Permute = OpFixture;
using PermuteDeathTest = OpFixture;

std::shared_ptr<CColonVector> colon(double b, double e) {
  auto cv = make_node<CColonVector>(CPos(), num(b), num(e), num(1));
  cv->getDT() = D;
  // The step is 1, so the row has e - b + 1 elements, 20 for colon(1, 20); b and e must be whole
  // and ascending.
  cv->getSize().setConstDimension(1, int64_t(e - b + 1));
  return cv;
}

} // namespace

TEST_F(Permute, TransposeFoldsConstants) {
  auto t = makeop_transpose(CPos(), row({1, 2, 3}));
  EXPECT_EQ(t->Name, "Transpose");
  exp_ptr r = propagate(t);
  EXPECT_EQ(r->getSize().getConstDimension(), (CSizeConstVec{3, 1}));
  EXPECT_EQ(values(r), (std::vector<double>{1, 2, 3}));
  exp_ptr m = propagate(makeop_transpose(CPos(), literal({2, 3}, {1, 2, 3, 4, 5, 6})));
  // Values are listed row by row: 1 2 3 / 4 5 6 turns into 1 4 / 2 5 / 3 6.
  EXPECT_EQ(values(m), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  // A range is folded only within the threshold.
  auto big = makeop_transpose(CPos(), colon(1, 30));
  // Thirty elements stay a range while the twenty below are folded, so the limit lies between
  // them.
  EXPECT_EQ(propagate(big), big);
  EXPECT_EQ(values(propagate(makeop_transpose(CPos(), colon(1, 20)))).size(), 20u);
  EXPECT_EQ(size(makeop_transpose(CPos(), varIv({{2, 2}, {1, 9}}))).Intervals[0].Max, 9);
}

TEST_F(PermuteDeathTest, TransposeOfAHypermatrix) {
  auto p = makeop_permute(CPos(), varIv({{2, 2}, {3, 3}, {4, 4}}), {2, 0, 1});
  p->Op->PostSCC(nullptr, p.get());
  // Entry k of the zero-based order names the operand dimension that becomes dimension k: {2, 0,
  // 1} on 2 x 3 x 4 gives 4 x 2 x 3.
  EXPECT_EQ(size(p).getConstDimension(), (CSizeConstVec{4, 2, 3}));
  auto t = makeop_transpose(CPos(), varIv({{2, 2}, {3, 3}, {4, 4}}));
  EXPECT_EXIT(t->Op->PostSCC(nullptr, t.get()), testing::ExitedWithCode(10),
              "E00010 Error: Transpose is not defined for hypermatrices");
}

TEST_F(Permute, LoweringSwapsTheIndices) {
  auto a = var(D, 2, 3);
  auto t = makeop_transpose(CPos(), a);
  CFakeLoopify cb;
  exp_ptr slot = t;
  EXPECT_EQ(value(t->Op->LoopifySize(slot, t, 0, cb)), 3);
  exp_list idx{make_constsize(CPos(), 2), make_constsize(CPos(), 1)};
  t->Op->Loopify(slot, t, idx, nullptr, cb);
  ASSERT_EQ(cb.Asked.size(), 1u);
  // Element (2, 1) of the 3 x 2 result is element (1, 2) of a.
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{1, 2}));
  EXPECT_NE(slot, t);
}
