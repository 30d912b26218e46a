/*
 * Checks how the lattice values of the propagation combine, compare and widen, on values built by
 * hand without a pass or a program. A lattice starts at Top, may hold a constant, and falls to a
 * bottom when no useful constant is left. The tests usually build a held value, apply merge,
 * setChange or makeLower to it in place, and then read its status and constant. What counts as
 * joining depends on the kind: sizes and value ranges form intervals, handles form sets, and
 * differing value constants give bottom. The last tests cover the lists of struct fields and
 * function handles that such lattices carry.
 */
#include "CodeGen/Propagation/PassSCC_Lattice.h"

#include "CodeGen/IR/MatrixASTExp.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace SCC;
using MatrixAST::CSize;
using S = ELatticeStatus;

namespace {

const int64_t kInf = CSizeInterval::Unbounded;

// Both ends are inclusive, so iv(5, 5) is the single value 5.
CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}

CSize ranged(std::vector<CSizeInterval> v) {
  CSize s;
  s.setConstRangeDimension(CSizeIntervalVec(v.begin(), v.end()));
  return s;
}
CSize fixed(int64_t r, int64_t c) {
  CSize s;
  s.setConstDimension(r, c);
  return s;
}
CSize ofType(CSize::EType t) {
  CSize s;
  s.setType(t);
  return s;
}

// Writes a size in the form used by the tables: a single value as a plain number and a real range
// in brackets, as in "1 x [3,5]".
std::string ivs(const CSize &s) {
  std::string r;
  for (const CSizeInterval &i : s.getConstInterval(false))
    r += (r.empty() ? "" : " x ") + i.format();
  return r;
}

template <class L> std::string text(const L &l) {
  std::ostringstream os;
  os << l;
  return os.str();
}

CDataType dt(uint32_t kind, int bits) { return CDataType().set(kind, bits, false, false, -1); }

// A NaN modulo stands for no known modulo, which is the default here.
CValRange vr(double lo, double up, double mod = std::numeric_limits<double>::quiet_NaN()) {
  CValRange r;
  r.setInterval(lo, up);
  r.Modulo = mod;
  return r;
}

const double Inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(SCCLattice, StatusTextsAndTypes) {
  EXPECT_EQ(text(S::Top), "top");
  EXPECT_EQ(text(S::Const), "const");
  EXPECT_EQ(text(S::BottomRecalc), "bottomrecalc");
  EXPECT_EQ(text(S::Bottom), "bottom");
  EXPECT_EQ(CLatticeSize().getType(), 0);
  EXPECT_EQ(CLatticeVal().getType(), 6);
  EXPECT_STREQ(LatticeTypeStr[int(ELatticeType::VR)], "VR");
  EXPECT_EQ(text(CLatticeNDim()), "top");
  EXPECT_EQ(text(CLatticeNDim(2)), "const 2");
  // BottomRecalc counts as a bottom too, so code that asks isBottom() treats both alike; comparing
  // Status tells them apart.
  EXPECT_TRUE(CLatticeNDim(S::BottomRecalc).isBottom());
}

// Status combinations of merge, independent of the kind.
TEST(SCCLattice, MergeStatusTable) {
  // The held side uses 5 and the incoming side 7, so the value shows where a constant came from.
  // Top takes over the incoming state, as 7 in the second row, and an incoming Top leaves the 5. A
  // constant that meets BottomRecalc falls to plain Bottom, while a held bottom keeps its own
  // kind. Without a constant the value is 0.
  struct Case {
    S held, in, result;
    int value;
  } cases[] = {
      {S::Top, S::BottomRecalc, S::BottomRecalc, 0},
      {S::Top, S::Const, S::Const, 7},
      {S::Const, S::BottomRecalc, S::Bottom, 0},
      {S::Const, S::Bottom, S::Bottom, 0},
      {S::Const, S::Top, S::Const, 5},
      {S::Bottom, S::Const, S::Bottom, 0},
      {S::BottomRecalc, S::Const, S::BottomRecalc, 0},
  };
  for (const Case &c : cases) {
    CLatticeNDim held(c.held, c.held == S::Const ? 5 : 0);
    held.merge(CLatticeNDim(c.in, c.in == S::Const ? 7 : 0));
    EXPECT_EQ(held.Status, c.result) << int(c.held) << "+" << int(c.in);
    EXPECT_EQ(held.Const, c.value) << int(c.held) << "+" << int(c.in);
  }
}

TEST(SCCLattice, SetChange) {
  CLatticeNDim a(S::Bottom, 1);
  EXPECT_FALSE(a.setChange(CLatticeNDim(S::Bottom, 2))); // constants of a bottom are not compared
  EXPECT_EQ(a.Const, 1);
  CLatticeNDim b(3);
  // The return value tells whether anything changed: 3 over 3 does not count, 4 over 3 does.
  // Reporting an equal value as a change would make users of the result run again for nothing.
  EXPECT_FALSE(b.setChange(S::Const, 3));
  EXPECT_TRUE(b.setChange(S::Const, 4));
  EXPECT_EQ(b.Const, 4);
  EXPECT_TRUE(b.setChange(S::Bottom));
  // Falling to bottom also resets the constant, so no stale 4 remains.
  EXPECT_EQ(b.Const, 0);
  // Sub-elements: which node stored a value is no change.
  auto info1 = std::shared_ptr<CExpInfo>(), info2 = std::shared_ptr<CExpInfo>();
  SSubElementList x, y;
  SSubElement e;
  e.Index = {1};
  x.setSubElement("a", e);
  y.setSubElement("a", e);
  CLatticeSubElement se(x);
  EXPECT_FALSE(se.setChange(S::Const, y));
  // The extra name b makes the lists differ, while the equal entries for a did not.
  y.setSubElementNoAccess("b", nullptr);
  EXPECT_TRUE(se.setChange(S::Const, y));
}

TEST(SCCLattice, NDimAndDataTypeMerge) {
  CLatticeNDim n(2);
  // Different dimension counts do not fall to bottom: 2 joined with 3 stays a constant, 3, and
  // joining 3 again leaves it there.
  n.merge(CLatticeNDim(3));
  EXPECT_EQ(text(n), "const 3");
  n.merge(CLatticeNDim(3));
  EXPECT_EQ(n.Const, 3);

  CLatticeDT d(dt(CDataType::DataType_Int, 32));
  // Different numeric types can still be united, so int32 with double stays a constant.
  d.merge(CLatticeDT(dt(CDataType::DataType_Float, 64)));
  EXPECT_TRUE(d.isConst());
  CDataType st = dt(CDataType::DataType_Struct, 3);
  // Confirms first that the two types have no common type, so that the fall to bottom below has
  // this reason and no other.
  ASSERT_FALSE(
      CDataType::mergeDataType_NoRaise(d.Const, st, CDataType::TypeConv_Union, false).isValid());
  d.merge(CLatticeDT(st));
  EXPECT_EQ(d.Status, S::Bottom);
  EXPECT_EQ(d.Const.Type, uint32_t(CDataType::DataType_Unknown));
  EXPECT_EQ(d.Const.FracBits, -1);
  // A constant data type must be valid; setting an unset one trips the assertion, which is checked
  // in a child process.
  EXPECT_DEATH(CLatticeDT().set(S::Const, CDataType()), "this->Const.isValid\\(\\)");
}

TEST(SCCLattice, SizeMerge) {
  // The first row shows the hull: [2,3] with 5 gives [2,5], including the 4 that neither side had.
  // In the second, the held 2 x 3 counts as 2 x 3 x 1, so its third extent joins 1 with 4 to
  // [1,4]. The third is no hull: [0,inf] gives way to the known 3.
  struct Case {
    const char *name;
    CSize held, in;
    const char *result;
  } cases[] = {
      {"interval hull", ranged({iv(2, 3)}), ranged({iv(5, 5)}), "[2,5]"},
      {"missing dim is 1", fixed(2, 3), ranged({iv(2, 2), iv(3, 3), iv(4, 4)}), "2 x 3 x [1,4]"},
      {"unbounded takes other", ranged({iv(0, kInf), iv(2, 2)}), fixed(3, 2), "3 x 2"},
      {"row vectors", fixed(1, 3), fixed(1, 5), "1 x [3,5]"},
  };
  for (const Case &c : cases) {
    CLatticeSize l(c.held);
    l.merge(CLatticeSize(c.in));
    EXPECT_TRUE(l.isConst()) << c.name;
    EXPECT_EQ(ivs(l.Const), c.result) << c.name;
  }
  // A weak undefined size gives way to the other constant and is ignored as input.
  CLatticeSize weak(ofType(CSize::SizeType_UndefWeak));
  weak.merge(CLatticeSize(fixed(2, 2)));
  EXPECT_EQ(ivs(weak.Const), "2 x 2");
  weak.merge(CLatticeSize(ofType(CSize::SizeType_UndefWeak)));
  EXPECT_EQ(ivs(weak.Const), "2 x 2");
}

TEST(SCCLattice, SizeExtentsBeyondInt32) {
  // The join of 1x3e9 and 1x5 keeps the lattice usable: the huge extent is unknown.
  CLatticeSize l(fixed(1, 3000000000LL));
  // The upper end 3000000000 is above INT32_MAX, so the join keeps the lower end 5 and makes the
  // upper end unbounded instead of failing the check.
  l.merge(CLatticeSize(fixed(1, 5)));
  ASSERT_TRUE(l.isConst());
  EXPECT_EQ(ivs(l.Const), "1 x [5,inf]");
  // A const interval that is set directly still fails the check.
  EXPECT_DEATH(CLatticeSize().set(S::Const, ranged({iv(1, 2147483647)})),
               "i.upper_dbl\\(\\) < INT32_MAX");
  // The limit is strict, so 2147483647 itself is refused, yet an unbounded upper end is accepted
  // as a constant.
  CLatticeSize ok;
  ok.set(S::Const, ranged({iv(1, kInf)}));
  EXPECT_TRUE(ok.isConst());
}

TEST(SCCLattice, IsLowerEqual) {
  // The new value is asked whether it may follow the old one. An interval inside the old one
  // passes, as [3,4] in [2,5], and one that sticks out fails, as [3,6]. Sizes with different
  // numbers of dimensions fail, and a scalar matches another scalar but not a 1 x 1 constant.
  struct Case {
    const char *name;
    CLatticeSize now, old;
    bool result;
  } cases[] = {
      {"top after const", CLatticeSize(), CLatticeSize(fixed(1, 1)), false},
      {"bottom after const", CLatticeSize(S::Bottom), CLatticeSize(fixed(1, 1)), true},
      {"dims differ", CLatticeSize(fixed(2, 2)), CLatticeSize(ranged({iv(2, 2)})), false},
      {"scalar", CLatticeSize(ofType(CSize::SizeType_Scalar)),
       CLatticeSize(ofType(CSize::SizeType_Scalar)), true},
      {"scalar vs const", CLatticeSize(ofType(CSize::SizeType_Scalar)), CLatticeSize(fixed(1, 1)),
       false},
      {"inside", CLatticeSize(ranged({iv(3, 4)})), CLatticeSize(ranged({iv(2, 5)})), true},
      {"grows", CLatticeSize(ranged({iv(3, 6)})), CLatticeSize(ranged({iv(2, 5)})), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.now.isLowerEqual(c.old), c.result) << c.name;

  EXPECT_TRUE(CLatticeValRange(vr(1, 2)).isLowerEqual(CLatticeValRange(vr(0, 3))));
  EXPECT_FALSE(CLatticeValRange(vr(1, 4)).isLowerEqual(CLatticeValRange(vr(0, 3))));
  // The interval [1,2] lies inside [0,3], but the differing modulo, 4 against 2, is enough to
  // fail. With no modulo on the old side the same interval passes.
  EXPECT_FALSE(CLatticeValRange(vr(1, 2, 4)).isLowerEqual(CLatticeValRange(vr(0, 3, 2))));
  EXPECT_TRUE(CLatticeValRange(vr(1, 2, 4)).isLowerEqual(CLatticeValRange(vr(0, 3))));
}

TEST(SCCLattice, MakeLower) {
  // A bound that moved outwards since the old value is pushed out at once, so a growing size in a
  // loop does not creep up one step at a time. With the limit [0,20], growth from 10 to 12 goes to
  // 20. A lower end falling from 7 to 5 goes to 0. The widened list names the moved bounds as 2 *
  // dimension, plus 1 for an upper end: the upper end of the second dimension is 2 * 1 + 1 = 3.
  struct Case {
    const char *name;
    CSize now, old;
    std::vector<CSizeInterval> limits;
    const char *result;
    std::vector<uint64_t> widened;
  } cases[] = {
      {"no limit", ranged({iv(0, 12)}), ranged({iv(0, 10)}), {}, "[0,12]" /*unused*/, {1}},
      {"limit", ranged({iv(0, 12)}), ranged({iv(0, 10)}), {iv(0, 20)}, "[0,20]", {1}},
      {"lower", ranged({iv(5, 9)}), ranged({iv(7, 9)}), {}, "[0,9]", {0}},
      {"second dim",
       ranged({iv(2, 2), iv(3, 8)}),
       ranged({iv(2, 2), iv(3, 4)}),
       {iv(0, 1)},
       "2 x [3,inf]",
       {3}},
      {"contained", ranged({iv(1, 2)}), ranged({iv(0, 3)}), {}, "[1,2]", {}},
  };
  // This replaces the text in the table: without a limit, the upper end that grew from 10 to 12
  // goes to inf.
  cases[0].result = "[0,inf]";
  for (const Case &c : cases) {
    CLatticeSize l(c.now);
    std::vector<uint64_t> widened;
    l.makeLower(CLatticeSize(c.old), c.limits, widened);
    EXPECT_TRUE(l.isConst()) << c.name;
    EXPECT_EQ(ivs(l.Const), c.result) << c.name;
    EXPECT_EQ(widened, c.widened) << c.name;
  }
  // A Top value has no interval to widen, so it ends at bottom and no bound is listed.
  CLatticeSize top;
  std::vector<uint64_t> widened;
  top.makeLower(CLatticeSize(fixed(1, 1)), {}, widened);
  EXPECT_EQ(top.Status, S::Bottom);
  EXPECT_TRUE(widened.empty());
}

TEST(SCCLattice, ValueRangeMerge) {
  CLatticeValRange a(vr(0, 1));
  // The gap between 1 and 2 is swallowed: the result is the hull [0,3].
  a.merge(CLatticeValRange(vr(2, 3)));
  ASSERT_TRUE(a.isConst());
  EXPECT_EQ(a.Const.Lower, 0);
  EXPECT_EQ(a.Const.Upper, 3);

  // A held range without any bound says nothing about the value and falls to bottom on a merge.
  // Two half-open ranges whose hull is unbounded, as below, still leave a constant after that
  // merge.
  CLatticeValRange full(vr(-Inf, Inf));
  full.merge(CLatticeValRange(vr(0, 1)));
  EXPECT_EQ(full.Status, S::Bottom);

  CLatticeValRange half(vr(-Inf, 0));
  half.merge(CLatticeValRange(vr(0, Inf)));
  ASSERT_TRUE(half.isConst());
  EXPECT_EQ(half.Const.Lower, -Inf);
  EXPECT_EQ(half.Const.Upper, Inf);
}

TEST(SCCLattice, ValueConstants) {
  CDataType dbl = dt(CDataType::DataType_Float, 64);
  auto one = MatrixAST::make_constreal(MatrixAST::CPos(), 1.0, dbl);
  // A separate node with the same value, so the comparison and the merge must look at the number
  // and not at the pointer.
  auto oneAgain = MatrixAST::make_constreal(MatrixAST::CPos(), 1.0, dbl);
  auto two = MatrixAST::make_constreal(MatrixAST::CPos(), 2.0, dbl);
  CLatticeVal a(one);
  EXPECT_TRUE(a == CLatticeVal(oneAgain));
  a.merge(CLatticeVal(oneAgain));
  EXPECT_TRUE(a.isConst());
  // Value constants have no hull: 1 and 2 fall to bottom, and the constant node is released.
  a.merge(CLatticeVal(two));
  EXPECT_EQ(a.Status, S::Bottom);
  EXPECT_EQ(a.Const, nullptr);
}

TEST(SCCSubElement, MatchAccess) {
  using T = MatrixAST::CArrayAccessBase;
  // The result is 0 for the same element, 1 for different ones and 2 when this cannot be decided.
  // Inf is an unknown index: {1,Inf} against {1,2} gives 2, but {Inf,2} against {1,3} gives 1,
  // since the second indices already differ. Different access types or index counts also give 2.
  struct Case {
    T::EType ta;
    std::vector<double> a;
    T::EType tb;
    std::vector<double> b;
    int result;
  } cases[] = {
      {T::Type_SubscriptAccess, {1}, T::Type_LinearAccess, {1}, 2},
      {T::Type_SubscriptAccess, {1, 2}, T::Type_SubscriptAccess, {1, 3}, 1},
      {T::Type_SubscriptAccess, {1, Inf}, T::Type_SubscriptAccess, {1, 2}, 2},
      {T::Type_SubscriptAccess, {Inf, 2}, T::Type_SubscriptAccess, {1, 3}, 1},
      {T::Type_SubscriptAccess, {}, T::Type_SubscriptAccess, {}, 0},
      {T::Type_SubscriptAccess, {1}, T::Type_SubscriptAccess, {1, 1}, 2},
      {T::Type_SubscriptAccess, {2, 3}, T::Type_SubscriptAccess, {2, 3}, 0},
  };
  for (const Case &c : cases) {
    SSubElement e;
    e.Type = c.ta;
    e.Index = c.a;
    EXPECT_EQ(e.matchAccess(c.tb, c.b), c.result);
  }
}

// The entries of a name stay in store order, with the latest last. A store to the same element
// removes the old entry and is appended, so A, W becomes W, B and then B, Z. An entry without an
// index is the whole field and matches only another such entry here.
TEST(SCCSubElement, StoresReplaceTheSameElement) {
  SSubElementList list;
  SSubElement a;
  a.Index = {2};
  list.setSubElement("f", a);
  list.setSubElementNoAccess("f", nullptr); // W
  SSubElement b;
  b.Index = {2};
  b.Type = MatrixAST::CArrayAccessBase::Type_SubscriptAccess;
  list.setSubElement("f", b);
  ASSERT_EQ(list.Data->at("f").size(), 2u);
  EXPECT_TRUE(list.Data->at("f")[0].Index.empty()); // W, then B
  EXPECT_EQ(list.Data->at("f")[1].Index, std::vector<double>{2});
  list.setSubElementNoAccess("f", nullptr); // Z replaces W
  ASSERT_EQ(list.Data->at("f").size(), 2u);
  EXPECT_EQ(list.Data->at("f")[0].Index, std::vector<double>{2});
  EXPECT_TRUE(list.Data->at("f")[1].Index.empty());
}

TEST(SCCSubElement, FormatAndMerge) {
  // In the text, an entry without an index is written with empty brackets and an unknown index as
  // inf.
  SSubElementList list;
  EXPECT_EQ(list.format(), "");
  SSubElement e;
  e.Index = {1, 2};
  list.setSubElement("a", e);
  EXPECT_EQ(list.format(), "a(1,2)");
  list.setSubElementNoAccess("b", nullptr);
  EXPECT_EQ(list.format(), "a(1,2), b()");
  SSubElement unknown;
  unknown.Index = {Inf};
  list.setSubElement("c", unknown);
  EXPECT_EQ(list.format(), "a(1,2), b(), c(inf)");
  EXPECT_EQ(text(CLatticeSubElement(list)), "const a(1,2), b(), c(inf)");

  // The incoming side's list of b wins; a stays.
  CLatticeSubElement held(list);
  SSubElementList in;
  SSubElement b3;
  b3.Index = {3};
  in.setSubElement("b", b3);
  // The join works by name: the whole list for b is replaced, so b() disappears and b(3) stands
  // alone, while names missing on the incoming side are kept.
  held.merge(CLatticeSubElement(in));
  ASSERT_TRUE(held.isConst());
  EXPECT_EQ(held.Const.format(), "a(1,2), b(3), c(inf)");
  // The lists are kept out of line: a lattice's copy is its own.
  EXPECT_EQ(list.format(), "a(1,2), b(), c(inf)");
}

TEST(SCCFuncHandle, UnionAndFormat) {
  auto f = MatrixAST::make_node<MatrixAST::CFunctionHandle>(MatrixAST::CPos(), "f");
  auto g = MatrixAST::make_node<MatrixAST::CFunctionHandle>(MatrixAST::CPos(), "g");
  SFuncHandleList lf, lg, lfg;
  lf.Handles.edit().insert(f);
  lg.Handles.edit().insert(g);
  CLatticeFuncHandle l(lf);
  l.merge(CLatticeFuncHandle(lg));
  EXPECT_EQ(text(l), "const f, g");
  // The merge into l must not reach back into the list it was built from, so lf still holds f
  // alone.
  EXPECT_EQ(lf.format(), "f");
  // Joining a handle that is already in the set adds no duplicate.
  l.merge(CLatticeFuncHandle(lg));
  EXPECT_EQ(l.Const.format(), "f, g");
  lfg.Handles.edit() = {f, g};
  EXPECT_TRUE(l == CLatticeFuncHandle(lfg));
  EXPECT_FALSE(l == CLatticeFuncHandle(lf));
}
