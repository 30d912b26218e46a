// Element-wise operators: sizes with expansion, the shape checks after the
// propagation, folding and rewrites, and the lowering of one element.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/Basic/Options.h"
#include "CodeGen/Ops/ExpComplexity.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Component = OpFixture;
using ComponentDeathTest = OpFixture;

template <class T> T *opOf(const std::shared_ptr<COperator> &n) {
  return dynamic_cast<T *>(n->Op.get());
}

// A colon range of constant parts with its format.
std::shared_ptr<CColonVector> colon(double b, double s, double e) {
  auto cv = make_node<CColonVector>(CPos(), num(b), num(e), num(s));
  cv->getDT() = D;
  auto n = CColonVector::getConstIterationCount(b, e, s);
  cv->getSize().setConstDimension(1, n ? *n : 0);
  return cv;
}

std::string stderrOf(const std::function<void()> &f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(Component, ScalarModeAndBroadcastLowering) {
  auto a = var(D, 1, 3), one = var(D, 1, 1);
  auto n = makeop_comp_binary(CPos(), SO::Add, a, one);
  EXPECT_EQ(n->Name, "Comp(add)");
  EXPECT_EQ(isop_comp_binary(n.get()), SO::Add);
  n->Op->PostSCC(nullptr, n.get());
  auto *op = opOf<COpComponentBinary>(n);
  EXPECT_EQ(op->ScalarMode, 3);
  EXPECT_TRUE(op->performChildDimReduction(1, 0));
  EXPECT_FALSE(op->performChildDimReduction(0, 0));
  EXPECT_EQ(n->Op->Loopify_GetChildExecCount(1), 2);
  // The broadcast operand costs nothing per element.
  EXPECT_EQ(n->Op->LoopifyExpComplexity(n.get()),
            unsigned(SO::Add->Complexity) + unsigned(getExpComplexity(a.get())));
  CFakeLoopify cb;
  exp_ptr slot = n;
  exp_list idx{make_constsize(CPos(), 0), make_constsize(CPos(), 2)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_EQ(isop_scalar_binary(slot.get()), SO::Add);
  ASSERT_EQ(cb.Asked.size(), 2u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{0, 0}));
}

TEST_F(Component, ExpansionSizeAndFlags) {
  auto n = makeop_comp_binary_autoexpand(CPos(), SO::Mul, var(D, 3, 1), var(D, 1, 4));
  EXPECT_EQ(isop_comp_binary(n.get()), nullptr);
  EXPECT_EQ(isop_binary(n.get()), nullptr);
  EXPECT_EQ(size(n).getConstDimension(), (CSizeConstVec{3, 4}));
  std::string err = stderrOf([&] { n->Op->PostSCC(nullptr, n.get()); });
  EXPECT_EQ(err, "");
  auto *op = opOf<COpComponentBinary_DimExpansion>(n);
  EXPECT_EQ(op->ExpandDims[0], (std::vector<bool>{false, true}));
  EXPECT_EQ(op->ExpandDims[1], (std::vector<bool>{true, false}));
  EXPECT_TRUE(op->performChildDimReduction(0, -2));
  EXPECT_FALSE(op->performChildDimReduction(0, -1));
  // Both 1 x 1: nothing is repeated.
  auto s = makeop_comp_binary_autoexpand(CPos(), SO::Mul, var(D, 1, 1), var(D, 1, 1));
  s->Op->PostSCC(nullptr, s.get());
  EXPECT_EQ(opOf<COpComponentBinary_DimExpansion>(s)->ExpandDims[0],
            (std::vector<bool>{false, false}));
}

TEST_F(Component, ExpansionSizeOfShapes) {
  // Operands of one shape, scalars beside it, shapes that broadcast, and
  // interval extents: each gives the shape its elements are computed in.
  auto sc = [&] { return var(D); };
  auto m = [&](int64_t r, int64_t c) { return var(D, r, c); };
  struct SRow {
    const char *Name;
    std::vector<exp_ptr> Operands;
    CSizeConstVec Want;
  };
  const std::vector<SRow> rows = {
      {"same shape", {m(2, 2), m(2, 2)}, {2, 2}},
      {"scalar first", {sc(), m(2, 3)}, {2, 3}},
      {"scalar second", {m(2, 3), sc()}, {2, 3}},
      {"1 x 1 and scalar", {m(1, 1), sc()}, {1, 1}},
      {"empty and scalar", {sc(), m(0, 3)}, {0, 3}},
      {"broadcast", {m(3, 1), m(1, 4)}, {3, 4}},
      {"row against matrix", {m(1, 3), m(2, 3)}, {2, 3}},
      {"interval and exact", {varIv({{2, 2}, {3, 3}}), m(2, 3)}, {2, 3}},
      {"inline-if, scalar condition", {sc(), m(2, 2), m(2, 2)}, {2, 2}},
      {"inline-if, broadcast", {m(2, 1), m(2, 2), sc()}, {2, 2}},
  };
  for (const SRow &r : rows) {
    SCOPED_TRACE(r.Name);
    auto &o = r.Operands;
    auto n = o.size() == 3 ? makeop_comp_inlineif(CPos(), o[0], o[1], o[2])
                           : makeop_comp_binary(CPos(), SO::Add, o[0], o[1]);
    const CSize s = size(std::static_pointer_cast<COperator>(n));
    EXPECT_EQ(s.Type, CSize::SizeType_Const);
    EXPECT_EQ(s.getConstDimension(), r.Want);
  }
  // Interval extents stay intervals.
  auto iv = makeop_comp_binary(CPos(), SO::Add, varIv({{1, 4}, {3, 3}}), sc());
  const CSize s = size(std::static_pointer_cast<COperator>(iv));
  EXPECT_EQ(s.Type, CSize::SizeType_ConstInterval);
  ASSERT_EQ(s.getConstInterval(false).size(), 2u);
  EXPECT_EQ(s.getConstInterval(false)[0].Max, 4);
}

TEST_F(ComponentDeathTest, ProvablyDifferentExtentsEndTheCompilation) {
  auto m = makeop_comp_binary(CPos(), SO::Add, row({1, 2, 3}), row({1, 2}));
  EXPECT_EXIT(m->Op->PostSCC(nullptr, m.get()), testing::ExitedWithCode(82),
              "E00082 Error: Operator add: Dimension 2 mismatch");
  auto e = makeop_comp_binary_autoexpand(CPos(), SO::Sub, var(D, 3, 1), var(D, 4, 1));
  EXPECT_EXIT(e->Op->PostSCC(nullptr, e.get()), testing::ExitedWithCode(82),
              "Operator sub: Dimension 1 mismatch");
  auto nd = makeop_comp_binary(CPos(), SO::Add, var(D, 2, 3), varIv({{2, 2}, {3, 3}, {4, 4}}));
  EXPECT_EXIT(nd->Op->PostSCC(nullptr, nd.get()), testing::ExitedWithCode(80),
              "Operator add: Number of dimension mismatch");
  auto iif = makeop_comp_inlineif(CPos(), var(D, 2, 3), var(D, 3, 2), var(D, 1, 1));
  EXPECT_EXIT(iif->Op->PostSCC(nullptr, iif.get()), testing::ExitedWithCode(82),
              "Operator InlineIf: Dimension 1 mismatch");
}

TEST_F(Component, UndecidedExtentsWarn) {
  auto n = makeop_comp_binary(CPos(), SO::Add, varIv({{2, 2}, {1, 10}}), var(D, 2, 5));
  std::string err = stderrOf([&] { n->Op->PostSCC(nullptr, n.get()); });
  EXPECT_NE(err.find("W00083"), std::string::npos) << err;
  EXPECT_NE(err.find("Operator add: Cannot detect if dimension 2 match"), std::string::npos);
  // Under expansion an extent in [1, 10] is not known to be 1: compared.
  auto x = makeop_comp_binary_autoexpand(CPos(), SO::Add, varIv({{1, 10}, {1, 1}}), var(D, 5, 1));
  err = stderrOf([&] { x->Op->PostSCC(nullptr, x.get()); });
  EXPECT_NE(err.find("W00083 Warning: Operator add: Cannot detect if dimension 1 match"),
            std::string::npos)
      << err;
  EXPECT_FALSE(opOf<COpComponentBinary_DimExpansion>(x)->performChildDimReduction(0, 0));
  // Trailing extents of 1 do not count as dimensions.
  auto t = makeop_comp_binary(CPos(), SO::Add, var(D, 2, 3), varIv({{2, 2}, {3, 3}, {1, 1}}));
  EXPECT_EQ(stderrOf([&] { t->Op->PostSCC(nullptr, t.get()); }), "");
  // Either could be 1 x 1: both are broadcast where they are, no guess.
  auto u = makeop_comp_binary(CPos(), SO::Add, varIv({{1, 3}, {1, 1}}), varIv({{1, 3}, {1, 1}}));
  EXPECT_EQ(stderrOf([&] { u->Op->PostSCC(nullptr, u.get()); }), "");
  EXPECT_EQ(opOf<COpComponentBinary>(u)->ScalarMode, 6);
  EXPECT_EQ(u->Op->Loopify_GetChildExecCount(0), 2);
  EXPECT_EQ(u->Op->Loopify_GetChildExecCount(1), 2);
}

TEST_F(Component, RunTimeScalarOperandIsBroadcastWhileItIs1x1) {
  // A value grown from 1 x 1 against a 3 x 1 one: no guess, the grown one's
  // subscripts test its extents and the result has the other's size.
  auto grown = varIv({{1, 3}, {1, 1}}), other = var(D, 3, 1);
  auto n = makeop_comp_binary(CPos(), SO::Mul, other, grown);
  EXPECT_EQ(stderrOf([&] { n->Op->PostSCC(nullptr, n.get()); }), "");
  auto *op = opOf<COpComponentBinary>(n);
  EXPECT_EQ(op->ScalarMode, 5);
  EXPECT_FALSE(op->performChildDimReduction(1, -2));
  EXPECT_EQ(n->Op->Loopify_GetChildExecCount(1), 2);
  EXPECT_EQ(n->Op->Loopify_GetChildExecCount(0), 1);
  // The grown operand's extents are known only at run time.
  struct CRunTimeExtents : CFakeLoopify {
    exp_ptr Extent;
    exp_ptr LoopifySize(exp_ptr e, dim_t dim) override {
      if (e->getSize().getConstDimension().empty())
        return MatrixAST::clone(Extent);
      return CFakeLoopify::LoopifySize(e, dim);
    }
  } cb;
  cb.Extent = var(CDataType().setSizeType());
  exp_ptr slot = n;
  auto extent = get_constant(n->Op->LoopifySize(slot, n, 0, cb));
  ASSERT_TRUE(extent);
  EXPECT_EQ(extent->getInt64(), 3);
  exp_list idx{make_constsize(CPos(), 2), make_constsize(CPos(), 0)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_EQ(isop_scalar_binary(slot.get()), SO::Mul);
  ASSERT_EQ(cb.Asked.size(), 2u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{2, 0}));
  // Not constants: each subscript of the grown operand is a choice.
  EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{-1, -1}));
}

TEST_F(Component, ConstantsFoldWithinTheThreshold) {
  exp_ptr r = propagate(makeop_comp_binary(CPos(), SO::Mul, row({1, 2, 3}), row({4, 5, 6})));
  EXPECT_EQ(values(r), (std::vector<double>{4, 10, 18}));
  // Scalar operand kept in operand order.
  exp_ptr s = propagate(makeop_comp_binary(CPos(), SO::Sub, num(10), row({1, 2})));
  EXPECT_EQ(values(s), (std::vector<double>{9, 8}));
  std::vector<double> thirty(30, 1.0);
  auto big = makeop_comp_binary(CPos(), SO::Mul, row(thirty), num(2));
  EXPECT_EQ(propagate(big), big);
  // A larger threshold of the function lets it fold.
  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->getOptionsRef(SOptions()).UnrollThreshold = 40;
  auto big2 = makeop_comp_binary(CPos(), SO::Mul, row(thirty), num(2));
  f->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), big2, false));
  EXPECT_EQ(values(propagate(big2)).size(), 30u);
  // Unary operators have no limit.
  std::vector<double> many(1000, 2.0);
  EXPECT_EQ(values(propagate(makeop_comp_unary(CPos(), SO::Negate, row(many))))[999], -2);
}

TEST_F(Component, RangesWrappersAndPowers) {
  auto minus = propagate(makeop_comp_binary(CPos(), SO::Sub, colon(1, 2, 9), wrap(num(1))));
  auto cv = std::dynamic_pointer_cast<CColonVector>(minus);
  ASSERT_TRUE(cv);
  EXPECT_EQ(value(cv->Start.ptr()), 0);
  EXPECT_EQ(value(cv->Step.ptr()), 2);
  EXPECT_EQ(value(cv->Stop.ptr()), 8);
  auto plus = std::dynamic_pointer_cast<CColonVector>(
      propagate(makeop_comp_binary(CPos(), SO::Add, wrap(num(1)), colon(1, 2, 9))));
  ASSERT_TRUE(plus);
  EXPECT_EQ(value(plus->Start.ptr()), 2);
  EXPECT_EQ(value(plus->Stop.ptr()), 10);
  // 10 - (1:3) is no range rewrite.
  auto rev = makeop_comp_binary(CPos(), SO::Sub, wrap(num(10)), colon(1, 1, 3));
  EXPECT_FALSE(std::dynamic_pointer_cast<CColonVector>(propagate(rev)));
  // Two wrappers: the wrapper of the scalar operation.
  auto w = propagate(makeop_comp_binary(CPos(), SO::Mul, wrap(var()), wrap(var())));
  auto wm = std::dynamic_pointer_cast<CMatrix>(w);
  ASSERT_TRUE(wm);
  EXPECT_EQ(isop_scalar_binary(wm->Data.get()), SO::Mul);

  auto x = var(D, 3, 3);
  exp_ptr p3 = propagate(makeop_comp_binary(CPos(), SO::Pow, x, wrap(num(3))));
  ASSERT_EQ(isop_comp_binary(p3.get()), SO::Mul);
  auto outer = std::static_pointer_cast<COperator>(p3);
  ASSERT_EQ(isop_comp_binary(outer->Child[0].get()), SO::Mul);
  auto inner = std::static_pointer_cast<COperator>(outer->Child[0].ptr());
  EXPECT_EQ(inner->Child[0].ptr(), x);
  EXPECT_NE(inner->Child[1].ptr(), x); // fresh copies
  EXPECT_NE(outer->Child[1].ptr(), x);
  for (double e : {6.0, 2.5, 0.0}) {
    auto n = makeop_comp_binary(CPos(), SO::Pow, var(D, 3, 3), wrap(num(e)));
    EXPECT_EQ(propagate(n), n) << e;
  }
}

TEST_F(Component, BitShiftDirectionFromTheRange) {
  auto shift = [&](double lo, double hi) {
    auto n = makeop_comp_binary(CPos(), SO::BitShift, var(I8, 1, 4), var(I8, 1, 4, lo, hi, true));
    n->getDT() = I8;
    return propagate(n);
  };
  EXPECT_EQ(isop_comp_binary(shift(0, 7).get()), SO::BitLShift);
  auto r = shift(-7, 0);
  ASSERT_EQ(isop_comp_binary(r.get()), SO::BitRShift);
  EXPECT_EQ(isop_comp_unary(std::static_pointer_cast<COperator>(r)->Child[1].get()), SO::Negate);
  EXPECT_EQ(isop_comp_binary(shift(-1, 1).get()), SO::BitShift);
}

TEST_F(Component, UnaryRules) {
  EXPECT_EQ(values(propagate(makeop_comp_unary(CPos(), SO::Negate, row({1, 2, 3})))),
            (std::vector<double>{-1, -2, -3}));
  auto k = var(D, 2, 2, 0, 9, true);
  EXPECT_EQ(propagate(makeop_comp_unary(CPos(), SO::Round, k)), k);
  auto y = var(D, 2, 2);
  auto r = makeop_comp_unary(CPos(), SO::Round, y);
  EXPECT_EQ(propagate(r), r);
  EXPECT_EQ(propagate(makeop_comp_unary(CPos(), SO::Conj, y)), y);
  auto z = var(CD, 2, 2);
  auto c = makeop_comp_unary(CPos(), SO::Conj, z);
  EXPECT_EQ(propagate(c), c);
  auto s = var();
  auto w =
      std::dynamic_pointer_cast<CMatrix>(propagate(makeop_comp_unary(CPos(), SO::Negate, wrap(s))));
  ASSERT_TRUE(w);
  EXPECT_EQ(isop_scalar_unary(w->Data.get()), SO::Negate);
  EXPECT_EQ(isop_unary(c.get()), SO::Conj);
  // Lowered: the scalar node over the element.
  CFakeLoopify cb;
  exp_ptr slot = r;
  exp_list idx{make_constsize(CPos(), 1), make_constsize(CPos(), 0)};
  r->Op->Loopify(slot, r, idx, nullptr, cb);
  EXPECT_EQ(isop_scalar_unary(slot.get()), SO::Round);
}

TEST_F(Component, InlineIfSizeTypesAndLowering) {
  auto cond = var(B, 3, 1), a = var(I32, 1, 4), b = var(D, 1, 1);
  auto n = makeop_comp_inlineif(CPos(), cond, a, b);
  EXPECT_EQ(n->Name, "Comp(InlineIf)");
  EXPECT_FALSE(isop_inlineif(n.get()));
  EXPECT_EQ(size(n).getConstDimension(), (CSizeConstVec{3, 4}));
  std::vector<CDataType> types{B, I32, D};
  CDataType t = n->Op->CalcDataType(types, n.get(), Language_Matlab);
  EXPECT_EQ(types[1], t);
  EXPECT_EQ(types[2], t);
  EXPECT_EQ(types[0], B);
  EXPECT_EQ(stderrOf([&] { n->Op->PostSCC(nullptr, n.get()); }), "");
  CFakeLoopify cb;
  exp_ptr slot = n;
  exp_list idx{make_constsize(CPos(), 2), make_constsize(CPos(), 3)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_TRUE(isop_inlineif(slot.get()));
  ASSERT_EQ(cb.Asked.size(), 3u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{2, 0}));
  EXPECT_EQ(cb.Asked[1].second, (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(cb.Asked[2].second, (std::vector<int64_t>{0, 0}));
  // Never folds, even over constants.
  auto k = makeop_comp_inlineif(CPos(), row({1, 0}), row({1, 2}), row({3, 4}));
  EXPECT_EQ(propagate(k), k);
}

TEST_F(Component, SumCancellation) {
  auto a = var(), b = var();
  auto ab = makeop_scalar_binary_noopt(CPos(), SO::Add, a, b);
  auto n = makeop_scalar_binary_noopt(CPos(), SO::Sub, ab, MatrixAST::clone(b));
  // Keep a parent so that the terms can be replaced where they stand.
  auto stmt = make_node<CExpressionStatement>(CPos(), n, false);
  EXPECT_TRUE(OptimizePlusMinus(n.get(), SO::Sub));
  auto sum = std::static_pointer_cast<COperator>(n->Child[0].ptr());
  EXPECT_EQ(sum->Child[0].ptr(), a);
  EXPECT_EQ(value(sum->Child[1].ptr()), 0);
  EXPECT_EQ(value(n->Child[1].ptr()), 0);
  // Terms with side effects stay: rand() - rand() is no 0.
  auto r1 = var(D, -1, 1);
  auto r2 = make_node<CVariableRef>(CPos(), r1->getVar(), UseDef_Use);
  r2->getDT() = D;
  r2->getSize().setType(CSize::SizeType_Scalar);
  r1->SideEffects = r2->SideEffects = SideEffects_Yes;
  ASSERT_TRUE(is_equal(r1.get(), r2.get()));
  auto rr = makeop_scalar_binary_noopt(CPos(), SO::Sub, r1, r2);
  auto stmt2 = make_node<CExpressionStatement>(CPos(), rr, false);
  EXPECT_FALSE(OptimizePlusMinus(rr.get(), SO::Sub));
  // Through the element-wise node: matrix terms of whole values become zero
  // matrices of the first term's size.
  auto x = var(D, 2, 2, -10, 10, true), y = var(D, 2, 2, 0, 5, true);
  auto xy = makeop_comp_binary(CPos(), SO::Add, x, y);
  auto m = makeop_comp_binary(CPos(), SO::Sub, xy, MatrixAST::clone(y));
  auto stmt3 = make_node<CExpressionStatement>(CPos(), m, false);
  exp_ptr slot = m;
  SConstPropagationOptions o(Language_Matlab);
  // Doubles that may be infinite keep their terms: inf - inf is NaN.
  auto u = var(D, 2, 2);
  auto uu = makeop_comp_binary(CPos(), SO::Sub, u, MatrixAST::clone(u));
  auto stmt4 = make_node<CExpressionStatement>(CPos(), uu, false);
  exp_ptr uslot = uu;
  EXPECT_FALSE(uu->Op->ConstPropagation(uslot, uu, o));
  EXPECT_EQ(uslot, uu);
  EXPECT_TRUE(m->Op->ConstPropagation(slot, m, o));
  EXPECT_EQ(slot, m);
  auto zero = std::dynamic_pointer_cast<CMatrix>(m->Child[1].ptr());
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->getSize().getConstDimension(), (CSizeConstVec{2, 2}));
  EXPECT_EQ(value(zero->Data.ptr()), 0);
  // Constants never cancel.
  auto cc = makeop_scalar_binary_noopt(CPos(), SO::Sub, num(1), num(1));
  EXPECT_FALSE(OptimizePlusMinus(cc.get(), SO::Sub));
  std::list<exp_ptr> added, subtracted;
  GetPlusMinusMap(makeop_scalar_unary_noopt(CPos(), SO::Negate, a), added, subtracted);
  EXPECT_TRUE(added.empty());
  ASSERT_EQ(subtracted.size(), 1u);
}

// The range check is asked only of a sum that has a subtracted term, found
// where the flattening finds it: below a difference, a negation or both.
namespace {
int AllowedAsked = 0;
bool allowNone(COperator *, SO::CBinaryOp *) {
  ++AllowedAsked;
  return false;
}
} // namespace

TEST_F(Component, SumCancellationAsksItsGuardOnlyWithSubtractedTerms) {
  auto sum = [](const exp_ptr &l, const exp_ptr &r) {
    return makeop_scalar_binary_noopt(CPos(), SO::Add, l, r);
  };
  auto a = var(), b = var(), c = var();
  // a + b + c: nothing subtracted, the guard is never asked.
  auto plain = sum(sum(a, b), c);
  auto s1 = make_node<CExpressionStatement>(CPos(), plain, false);
  AllowedAsked = 0;
  EXPECT_FALSE(OptimizePlusMinus(plain.get(), SO::Add, allowNone));
  EXPECT_EQ(AllowedAsked, 0);
  // a + (b - a) and a + -(-(b) - a): subtracted terms deep on the right;
  // the guard decides, and without it the pair cancels.
  auto x = var(), y = var();
  auto nested = sum(x, makeop_scalar_binary_noopt(CPos(), SO::Sub, y, MatrixAST::clone(x)));
  auto s2 = make_node<CExpressionStatement>(CPos(), nested, false);
  EXPECT_FALSE(OptimizePlusMinus(nested.get(), SO::Add, allowNone));
  EXPECT_EQ(AllowedAsked, 1);
  EXPECT_TRUE(OptimizePlusMinus(nested.get(), SO::Add));
  auto p = var(), q = var();
  auto neg = [](const exp_ptr &e) { return makeop_scalar_unary_noopt(CPos(), SO::Negate, e); };
  auto twice =
      sum(p, neg(makeop_scalar_binary_noopt(CPos(), SO::Sub, neg(q), MatrixAST::clone(p))));
  auto s3 = make_node<CExpressionStatement>(CPos(), twice, false);
  // -(-q - p) is q + p: both terms added, nothing to cancel.
  AllowedAsked = 0;
  EXPECT_FALSE(OptimizePlusMinus(twice.get(), SO::Add, allowNone));
  EXPECT_EQ(AllowedAsked, 0);
  // A comparison reads its right side as subtracted.
  auto u = var(), v = var();
  auto cmp = makeop_scalar_binary_noopt(CPos(), SO::Equal, sum(u, v), MatrixAST::clone(u));
  auto s4 = make_node<CExpressionStatement>(CPos(), cmp, false);
  EXPECT_FALSE(OptimizePlusMinus(cmp.get(), SO::Equal, allowNone));
  EXPECT_EQ(AllowedAsked, 1);
}

// A bottom-up folding walk asks each level of a sum after the one below it:
// only a sum with nothing subtracted is remembered for the level above.
TEST_F(Component, SumCancellationRemembersOnlySumsWithNothingSubtracted) {
  auto sum = [](const exp_ptr &l, const exp_ptr &r) {
    return makeop_scalar_binary_noopt(CPos(), SO::Add, l, r);
  };
  SConstPropagationOptions o(Language_Matlab);
  o.KeepAddedOnly = true;
  auto a = var(), b = var(), c = var();
  auto ab = sum(a, b), abc = sum(ab, c);
  auto s1 = make_node<CExpressionStatement>(CPos(), abc, false);
  AllowedAsked = 0;
  EXPECT_FALSE(OptimizePlusMinus(ab.get(), SO::Add, allowNone, &o));
  EXPECT_EQ(o.AddedOnly, ab.get());
  EXPECT_FALSE(OptimizePlusMinus(abc.get(), SO::Add, allowNone, &o));
  EXPECT_EQ(o.AddedOnly, abc.get());
  EXPECT_EQ(AllowedAsked, 0);
  // (x - y + z) + y: neither level below is remembered, so the top still
  // finds y subtracted and cancels it.
  auto x = var(), y = var(), z = var();
  auto xy = makeop_scalar_binary_noopt(CPos(), SO::Sub, x, y);
  auto xyz = sum(xy, z);
  auto top = sum(xyz, MatrixAST::clone(y));
  auto s2 = make_node<CExpressionStatement>(CPos(), top, false);
  EXPECT_FALSE(OptimizePlusMinus(xy.get(), SO::Sub, allowNone, &o));
  EXPECT_FALSE(OptimizePlusMinus(xyz.get(), SO::Add, allowNone, &o));
  EXPECT_EQ(AllowedAsked, 2);
  EXPECT_EQ(o.AddedOnly, abc.get());
  EXPECT_TRUE(OptimizePlusMinus(top.get(), SO::Add, nullptr, &o));
  EXPECT_EQ(value(top->Child[1].ptr()), 0);
  // Outside such a walk nothing is remembered.
  SConstPropagationOptions plain(Language_Matlab);
  EXPECT_FALSE(OptimizePlusMinus(abc.get(), SO::Add, allowNone, &plain));
  EXPECT_EQ(plain.AddedOnly, nullptr);
}
