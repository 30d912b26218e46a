/*
 * Checks the arithmetic on dimension sizes: intervals with an optional upper limit, vectors of
 * them, constant extent vectors and the slots that share them. Questions about a size get a
 * three-way answer, since an interval such as [1,5] may or may not be 1, and a flag picks how a
 * doubtful case is settled. Sizes flow from single intervals through merging and multiplication to
 * constant vectors, and at the end to expression nodes carrying the size type. Death tests match
 * the text of the assertions, so rewording an assertion in the size code breaks them here.
 */
#include "CodeGen/IR/Size.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Types/DataType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const int64_t kInf = CSizeInterval::Unbounded;

// Goes through set, so the bounds are checked and Flag is off; iv(4, 3) would abort the test
// rather than give an empty interval.
CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}

// An empty vector gives an empty string, and the separator is put in front of each entry but the
// first: {2, [1,4]} reads "2 x [1,4]".
std::string fmt(const CSizeIntervalVec &v) {
  std::string s;
  for (const CSizeInterval &i : v)
    s += (s.empty() ? "" : " x ") + i.format();
  return s;
}

// The first test asks whether there is an answer at all, the dereference asks which one; testing t
// alone would take a definite "false" for true.
std::string tri(tristate_t t) { return t ? (*t ? "true" : "false") : "undecided"; }

TEST(SizeInterval, DefaultSetAndFormat) {
  CSizeInterval d;
  EXPECT_EQ(d.Min, 0);
  EXPECT_EQ(d.Max, kInf);
  EXPECT_FALSE(d.Flag);
  EXPECT_EQ(d.format(), "[0,inf]");
  EXPECT_EQ(iv(3, 3).format(), "3");
  EXPECT_EQ(iv(1, kInf).format(), "[1,inf]");
  EXPECT_EQ(iv(0, 5).format(), "[0,5]");

  CSizeInterval f = iv(2, 4);
  f.Flag = true;
  f.set(1, 2);
  EXPECT_FALSE(f.Flag); // set clears the lattice flag

  CSizeInterval s;
  // A negative lower bound is raised to 0 here, while set(-1, 3) is refused; the upper bound 7.9
  // drops to 7 because a size is whole.
  s.set_dbl(-1.5, 7.9);
  EXPECT_EQ(s.format(), "[0,7]");
  s.set_dbl(2, 1e20);
  EXPECT_EQ(s.format(), "[2,inf]");
  // This is 2^63, the first double past the int64_t range. It has to count as unbounded already,
  // as converting it would be undefined.
  s.set_dbl(2, 9223372036854775808.0);
  EXPECT_EQ(s.Max, kInf);
  s.set_dbl(0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.Max, kInf);
}

TEST(SizeIntervalDeathTest, BoundsChecked) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DEATH(CSizeInterval().set(-1, 3), "lo >= 0 && lo <= up");
  EXPECT_DEATH(CSizeInterval().set(4, 3), "lo >= 0 && lo <= up");
  // Only the lower bound is raised to 0; an upper bound of -2 stays below it and fails the check.
  EXPECT_DEATH(CSizeInterval().set_dbl(0, -2), "lo >= 0 && lo <= up");
  // An empty value range has NaN bounds: refused, never converted.
  EXPECT_DEATH(CSizeInterval().set_dbl(nan, nan), "lo >= 0 && lo <= up");
  EXPECT_DEATH(CSizeInterval().set_dbl(1, nan), "lo >= 0 && lo <= up");
  EXPECT_DEATH(CSizeInterval().set_dbl(0, -1e300), "lo >= 0 && lo <= up");
}

TEST(SizeInterval, TriStateTests) {
  // The two expectations differ just for a bounded interval that holds 1 among other values: [1,5]
  // stays open when optimistic and becomes "false" when pessimistic. Without an upper limit both
  // stay open, and [0,1] counts as singleton although it admits 0.
  struct SCase {
    CSizeInterval I;
    const char *SingletonOptimistic, *SingletonPessimistic;
  };
  const SCase cases[] = {
      {iv(0, 1), "true", "true"},
      {iv(1, 1), "true", "true"},
      {iv(1, 5), "undecided", "false"},
      {iv(1, kInf), "undecided", "undecided"},
      {iv(0, 0), "false", "false"},
      {iv(2, 5), "false", "false"},
      {iv(0, kInf), "undecided", "undecided"},
  };
  for (const SCase &c : cases) {
    EXPECT_EQ(tri(c.I.issingletondim(true)), c.SingletonOptimistic) << c.I.format();
    EXPECT_EQ(tri(c.I.issingletondim(false)), c.SingletonPessimistic) << c.I.format();
  }

  // A number inside the interval leaves the answer open, one outside settles it as false, and true
  // needs an interval of a single value.
  EXPECT_EQ(tri(iv(2, 8).isequal(4)), "undecided");
  EXPECT_EQ(tri(iv(5, 8).isequal(4)), "false");
  EXPECT_EQ(tri(iv(4, 4).isequal(4)), "true");
  EXPECT_EQ(tri(iv(2, 8).isequal(9)), "false");

  EXPECT_EQ(tri(iv(3, 3).isequal(iv(3, 3))), "true");
  EXPECT_EQ(tri(iv(3, 3).isequal(iv(4, 4))), "false");
  EXPECT_EQ(tri(iv(1, 3).isequal(iv(4, 6))), "false");
  EXPECT_EQ(tri(iv(4, 6).isequal(iv(1, 3))), "false");
  // The intervals share the value 4, so equality is possible but not certain; the disjoint pairs
  // above are false in either order.
  EXPECT_EQ(tri(iv(1, 4).isequal(iv(4, 6))), "undecided");
  // Compares the bounds, not the possible sizes, and so gives a plain yes or no.
  EXPECT_TRUE(iv(1, 4).isstructuralequal(iv(1, 4)));
  EXPECT_FALSE(iv(1, 4).isstructuralequal(iv(1, 5)));
}

TEST(SizeIntervalVec, Merges) {
  // Merge yields the hull of both sides, while Expansion lets a singleton give way: 1 with [4,9]
  // becomes [1,9] in the first and [4,9] in the second. A default [0,inf] means nothing is known
  // and is replaced by the other side in both.
  struct SCase {
    CSizeIntervalVec A, B;
    const char *Merge, *Expansion;
  };
  const SCase cases[] = {
      {{iv(2, 3)}, {iv(5, 7)}, "[2,7]", "[2,7]"},
      {{CSizeInterval()}, {iv(2, 3)}, "[2,3]", "[2,3]"},
      {{iv(2, 3)}, {CSizeInterval()}, "[2,3]", "[2,3]"},
      {{iv(1, 1)}, {iv(4, 9)}, "[1,9]", "[4,9]"},
      {{iv(4, 9)}, {iv(1, 1)}, "[1,9]", "[4,9]"},
      // Missing trailing dimensions count as singleton.
      {{iv(2, 2), iv(3, 3)}, {iv(2, 2), iv(3, 3), iv(4, 4)}, "2 x 3 x [1,4]", "2 x 3 x 4"},
      {{iv(2, 2), iv(3, 3), iv(4, 4)}, {iv(5, 5)}, "[2,5] x [1,3] x [1,4]", "[2,5] x 3 x 4"},
      {{}, {iv(2, 2)}, "[1,2]", "2"},
  };
  for (const SCase &c : cases) {
    // Both merges change their object in place, so each starts from its own copy and the failure
    // text can still show the inputs.
    CSizeIntervalVec m = c.A;
    m.merge(c.B);
    EXPECT_EQ(fmt(m), c.Merge) << fmt(c.A) << " with " << fmt(c.B);
    CSizeIntervalVec e = c.A;
    e.mergeExpansion(c.B);
    EXPECT_EQ(fmt(e), c.Expansion) << fmt(c.A) << " with " << fmt(c.B);
  }

  // A copied interval brings its flag along; the hull keeps this one's.
  CSizeInterval flagged = iv(2, 3);
  flagged.Flag = true;
  CSizeIntervalVec unknown{CSizeInterval()};
  unknown.merge(CSizeIntervalVec{flagged});
  EXPECT_TRUE(unknown[0].Flag);
  CSizeIntervalVec known{iv(4, 5)};
  known.merge(CSizeIntervalVec{flagged});
  EXPECT_FALSE(known[0].Flag);
  EXPECT_EQ(known[0].format(), "[2,5]");
}

TEST(SizeIntervalVec, QueriesAndReduction) {
  // No dimensions means the size is unknown, not that it is scalar.
  EXPECT_EQ(tri(CSizeIntervalVec().isscalar(true)), "undecided");
  EXPECT_EQ(tri(CSizeIntervalVec{iv(1, 1), iv(0, 1)}.isscalar(false)), "true");
  EXPECT_EQ(tri(CSizeIntervalVec{iv(1, 1), iv(1, 5)}.isscalar(true)), "undecided");
  EXPECT_EQ(tri(CSizeIntervalVec{iv(1, 1), iv(1, 5)}.isscalar(false)), "false");
  // The first undecidable dimension decides, before a later non-singleton one.
  EXPECT_EQ(tri(CSizeIntervalVec{iv(1, kInf), iv(3, 3)}.isscalar(false)), "undecided");
  EXPECT_EQ(tri(CSizeIntervalVec{iv(3, 3), iv(1, kInf)}.isscalar(false)), "false");

  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_TRUE((CSizeIntervalVec{iv(1, 5), iv(2, 2)}.isbound()));
  EXPECT_FALSE((CSizeIntervalVec{iv(1, 5), CSizeInterval()}.isbound()));

  // Lower and upper bounds are multiplied separately: 2 * 4 = 8, and 3 times unbounded stays
  // unbounded.
  EXPECT_EQ((CSizeIntervalVec{iv(2, 3), iv(4, kInf)}.calcMulReduction().format()), "[8,inf]");
  EXPECT_EQ(CSizeIntervalVec().calcMulReduction().format(), "1");
  // A zero extent wins over an unbounded one, so the upper bound is 0 too and not inf.
  EXPECT_EQ((CSizeIntervalVec{iv(1, kInf), iv(0, 0)}.calcMulReduction().format()), "0");
  // Saturation at 2^63, also for bounded factors whose product overflows.
  const int64_t big = int64_t(1) << 32;
  // 2^32 * 2^32 = 2^64 overflows in both bounds; as they saturate to the same value, the result
  // prints as a single "inf".
  EXPECT_EQ((CSizeIntervalVec{iv(big, big), iv(big, big)}.calcMulReduction().format()), "inf");
  EXPECT_EQ((CSizeIntervalVec{iv(3, 3), iv(int64_t(1) << 62, int64_t(1) << 62)}
                 .calcMulReduction()
                 .format()),
            "inf");

  EXPECT_EQ((CSizeIntervalVec{iv(2, 2), iv(3, 3)}.getConstVec()), (CSizeConstVec{2, 3}));
  // One dimension that is not fixed empties the whole result, so an empty vector may stand for
  // "not constant" as well as for no dimensions.
  EXPECT_TRUE((CSizeIntervalVec{iv(2, 2), iv(3, 4)}.getConstVec().empty()));
  EXPECT_TRUE(CSizeIntervalVec().getConstVec().empty());
}

TEST(SizeIntervalVec, SingletonWarning) {
  auto e = MatrixAST::make_constdbl(MatrixAST::CPos(), 1.0);
  e->Pos = MatrixAST::CPos(std::make_shared<std::string>("w.m"), {4, 2}, {4, 6});
  const CSizeIntervalVec v{iv(1, 1), iv(1, 5), iv(1, kInf)};

  testing::internal::CaptureStderr();
  // The index counts from 0 but the message from 1, hence "dimension 2". The warning comes where
  // the optimistic answer is open and the pessimistic one is "false", which is then returned.
  EXPECT_EQ(tri(v.issingletondim_warn(true, 1, e, nullptr)), "false");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "w.m(4:2-6): W00094 Warning: Cannot detect if dimension 2 is singleton, assuming "
            "not\n");

  testing::internal::CaptureStderr();
  // [1,inf] is open under both settings, so nothing is assumed and nothing is reported.
  EXPECT_EQ(tri(v.issingletondim_warn(true, 2, e, nullptr)), "undecided");
  EXPECT_EQ(tri(v.issingletondim_warn(false, 1, e, nullptr)), "false");
  EXPECT_EQ(tri(v.issingletondim_warn(true, 0, e, nullptr)), "true");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const QTVError::CStaticInfo &other = CalcFormat::ErrorInfo_SingleSingleton;
  testing::internal::CaptureStderr();
  v.issingletondim_warn(true, 1, e, &other);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("W00087"), std::string::npos);
}

TEST(SizeConstVec, Queries) {
  EXPECT_EQ((CSizeConstVec{2, 3}.format(", ")), "2, 3");
  EXPECT_EQ((CSizeConstVec{2, 3, 4}.format("x")), "2x3x4");
  EXPECT_EQ(CSizeConstVec().format("x"), "");
  EXPECT_EQ((CSizeConstVec{2, 3, 4}.getNumElements()), 24);
  // The empty product is 1, so a count of 1 does not prove a scalar; the scalar queries below
  // report the empty vector as undecided.
  EXPECT_EQ(CSizeConstVec().getNumElements(), 1);
  EXPECT_EQ((CSizeConstVec{5, 0}.getNumElements()), 0);
  EXPECT_EQ(tri(CSizeConstVec().isScalarOptional()), "undecided");
  EXPECT_EQ(tri(CSizeConstVec{1, 1}.isScalarOptional()), "true");
  EXPECT_EQ(tri(CSizeConstVec{1, 2}.isScalarOptional()), "false");
  // The same answer as an integer: -1 undecided, 0 false, 1 true. Used as a condition, -1 would
  // read as true.
  EXPECT_EQ(CSizeConstVec().isScalarTri(), -1);
  EXPECT_EQ((CSizeConstVec{1, 1, 1}.isScalarTri()), 1);
  EXPECT_EQ((CSizeConstVec{0, 1}.isScalarTri()), 0);
  // The vector's own constructors are inherited.
  EXPECT_EQ(CSizeConstVec(3, 7).format(","), "7,7,7");
  EXPECT_EQ(CSizeIntervalVec(2).size(), 2u);
}

TEST(SizeConstSlot, EqualExtentsShareOneVectorAndEmptyReadsEmpty) {
  CSizeConstSlot a, b, c;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.begin(), a.end());
  EXPECT_TRUE(a.get().empty());
  a = CSizeConstVec{2, 3};
  b = CSizeConstVec{2, 3};
  c = CSizeConstVec{3, 2};
  // Compares addresses: slots with equal extents refer to one vector, not to two equal copies.
  EXPECT_EQ(&a.get(), &b.get());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, (CSizeConstVec{2, 3}));
  EXPECT_EQ((CSizeConstVec{3, 2}), c);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a[1], 3);
  // Writing one slot leaves the other's extents alone.
  a = CSizeConstVec{4};
  // Both slots shared one vector until now, so the assignment must point a at another one instead
  // of changing the shared extents.
  EXPECT_EQ(b, (CSizeConstVec{2, 3}));
  EXPECT_EQ(a.getNumElements(), 4);
  // An empty vector gives the same slot as none at all.
  a = CSizeConstVec();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a, CSizeConstSlot());
  b.clear();
  EXPECT_EQ(a, b);
  EXPECT_EQ(tri(b.isScalarOptional()), "undecided");
}

TEST(SizeConstants, SizeTypedConstants) {
  const CDataType sizeType = CDataType().setSizeType();
  auto c = MatrixAST::make_constsize(MatrixAST::CPos(), 7);
  auto ci = std::dynamic_pointer_cast<MatrixAST::CConstantInt>(c);
  ASSERT_TRUE(ci);
  EXPECT_EQ(ci->Value, 7);
  EXPECT_EQ(ci->getDT(), sizeType);

  // An unbounded size has no integer constant; it becomes a double infinity that still carries the
  // size type, so the type alone does not tell which node class holds the value.
  auto u = MatrixAST::make_constsize(MatrixAST::CPos(), kInf);
  auto ud = std::dynamic_pointer_cast<MatrixAST::CConstantDouble>(u);
  ASSERT_TRUE(ud);
  EXPECT_EQ(ud->Value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ud->getDT(), sizeType);

  auto v = CSizeConstVec{2, 3}.toExpVec();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(v[1])->Value, 3);
  EXPECT_EQ(v[1]->getDT(), sizeType);
  EXPECT_FALSE(v[1]->Pos.isKnown());

  // Equal bounds give a plain constant, not an interval node from 4 to 4.
  auto one = iv(4, 4).getExp();
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(one)->Value, 4);

  // A real interval becomes an interval node of two size constants.
  auto range = std::dynamic_pointer_cast<MatrixAST::CAllInterval>(iv(2, 7).getExp());
  ASSERT_TRUE(range);
  EXPECT_FALSE(range->Pos.isKnown());
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(range->Start.ptr())->Value, 2);
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(range->Stop.ptr())->Value, 7);
  EXPECT_EQ(range->Stop->getDT(), sizeType);
}

} // namespace
