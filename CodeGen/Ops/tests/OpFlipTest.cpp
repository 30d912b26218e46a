// Reversal along one dimension and the element filter.
#include "CodeGen/Ops/OpFilter.h"
#include "CodeGen/Ops/OpFlip.h"
#include "CodeGen/Ops/tests/OpTestUtil.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Flip = OpFixture;
using Filter = OpFixture;

} // namespace

TEST_F(Flip, FoldsConstantsAlongItsDimension) {
  auto f = makeop_flip(CPos(), row({1, 2, 3}, true), 0);
  EXPECT_EQ(f->Name, "Flip");
  f->getDT() = D;
  exp_ptr r = propagate(f);
  EXPECT_EQ(values(r), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(r->getSize().getConstDimension(), (CSizeConstVec{3, 1}));
  // Along the columns of a 2 x 3 literal, and along a dimension the operand
  // does not have (unchanged).
  auto m = makeop_flip(CPos(), literal({2, 3}, {1, 2, 3, 4, 5, 6}), 1);
  m->getDT() = D;
  EXPECT_EQ(values(propagate(m)), (std::vector<double>{3, 2, 1, 6, 5, 4}));
  auto z = makeop_flip(CPos(), literal({2, 3}, {1, 2, 3, 4, 5, 6}), 2);
  z->getDT() = D;
  EXPECT_EQ(values(propagate(z)), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // One element reverses to itself.
  exp_ptr w = wrap(var());
  EXPECT_EQ(propagate(makeop_flip(CPos(), w, 0)), w);
  // A variable stays.
  auto v = makeop_flip(CPos(), var(D, 2, 3), 0);
  EXPECT_EQ(propagate(v), v);
}

TEST_F(Flip, SizeRangeAndLowering) {
  auto a = var(D, 2, 3, -1, 4);
  auto f = makeop_flip(CPos(), a, 1);
  EXPECT_EQ(size(f).getConstDimension(), (CSizeConstVec{2, 3}));
  EXPECT_EQ(range(f).Upper, 4);
  CFakeLoopify cb;
  exp_ptr slot = f;
  EXPECT_EQ(value(f->Op->LoopifySize(slot, f, 1, cb)), 3);
  exp_list idx{make_constsize(CPos(), 1), make_constsize(CPos(), 2)};
  f->Op->Loopify(slot, f, idx, nullptr, cb);
  // Column 2 of 3 reads column (3 - 1) - 2 = 0.
  ASSERT_EQ(cb.Asked.size(), 1u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{1, 0}));
  EXPECT_NE(slot, f);
}

TEST_F(Filter, RangeTakesInZeroAndLoweringSelects) {
  auto a = var(D, 3, 3, 2, 5);
  auto cond = makeop_scalar_binary(CPos(), SO::Greater, make_node<CDimensionRef>(0),
                                   make_node<CDimensionRef>(1), Language_Unknown);
  auto f = makeop_filter(CPos(), a, cond);
  EXPECT_EQ(f->Name, "Filter");
  ASSERT_EQ(f->OpParam.size(), 1u);
  EXPECT_EQ(size(f).getConstDimension(), (CSizeConstVec{3, 3}));
  CValRange r = range(f);
  EXPECT_EQ(r.Lower, 0);
  EXPECT_EQ(r.Upper, 5);
  // The condition and the operand are read at the same indices; where the
  // condition holds the element is 0.
  CFakeLoopify cb;
  exp_ptr slot = f;
  exp_list idx{make_constsize(CPos(), 2), make_constsize(CPos(), 1)};
  f->Op->Loopify(slot, f, idx, nullptr, cb);
  ASSERT_EQ(cb.Asked.size(), 2u);
  EXPECT_NE(cb.Asked[0].first, cond);
  EXPECT_EQ(cb.Asked[1].first, a);
  EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{2, 1}));
  auto ii = std::dynamic_pointer_cast<COperator>(slot);
  ASSERT_TRUE(ii);
  EXPECT_EQ(value(ii->Child[1].ptr()), 0);
  // The condition is a copy: the node keeps its own.
  EXPECT_EQ(f->OpParam[0].ptr(), cond);
}
