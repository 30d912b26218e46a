/*
 * Checks CValRange, a pair of bounds plus a modulo, through its text form and its queries. The
 * helpers vr and emptyRange build most operands through setInterval and then setModulo, so the
 * cases also pass through the clean-up those setters do. NaN has two meanings to keep apart:
 * passed to a setter it means unknown, while stored in a bound it means the range is empty. The
 * last tests convert ranges to valrangeinterval_t and check that no NaN bound reaches that type
 * and that its arithmetic rounds outward.
 */
#include "CodeGen/IR/ValRange.h"

#include "CodeGen/IR/MatrixASTExp.h"

#include "CodeGen/Types/DataType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default modulo NaN means that no divisor is known, and format() then prints no mod part.
CValRange vr(double lo, double up, double mod = kNaN) {
  CValRange r;
  r.setInterval(lo, up);
  r.setModulo(mod);
  return r;
}

// Any lower bound above the upper one makes setInterval store an empty range; 1 and 0 are just
// such a pair.
CValRange emptyRange(double mod = kNaN) { return vr(1, 0, mod); }

TEST(ValRange, DefaultAndSetInterval) {
  CValRange d;
  EXPECT_FALSE(d.Computed);
  EXPECT_EQ(d.format(), "[-inf,inf]");
  EXPECT_FALSE(d.isFilled());
  EXPECT_FALSE(d.isIntervalFilled());

  CValRange r;
  // One unknown bound makes the whole interval unbounded: the 5 is dropped, not kept as an upper
  // limit.
  r.setInterval(kNaN, 5);
  EXPECT_EQ(r.format(), "[-inf,inf]");
  r.setInterval(5, kNaN);
  EXPECT_EQ(r.format(), "[-inf,inf]");
  r.setInterval(3, 1);
  EXPECT_TRUE(std::isnan(r.Lower) && std::isnan(r.Upper));
  EXPECT_EQ(r.format(), "[]");
  EXPECT_TRUE(r.isIntervalFilled()); // an empty interval counts as filled

  // Either part is enough for isFilled(): here the modulo alone, on the next line one finite
  // bound.
  EXPECT_TRUE(vr(-kInf, kInf, 1).isFilled());
  EXPECT_TRUE(vr(-kInf, 5).isFilled());
  EXPECT_EQ(vr(0, 10, 2).format(), "[0,10], mod 2 = 0");
  EXPECT_EQ(vr(0.5, 1, 0.5).format(), "[0.5,1], mod 0.5 = 0");
  EXPECT_EQ(vr(0.1, 1e300).format(), "[0.1,1e+300]");
  EXPECT_EQ(emptyRange(3).format(), "[], mod 3 = 0");
}

TEST(ValRangeDeathTest, NegativeModulo) {
  // The pattern is a regular expression matched against the assertion message, so rewording the
  // asserted condition breaks this test.
  EXPECT_DEATH(CValRange().setModulo(-1), "std::isnan\\(m\\) \\|\\| m >= 0.0");
  // An empty range has no interval expression.
  EXPECT_DEATH(emptyRange().makeAllInterval(), "lo >= 0 && lo <= up");
  EXPECT_DEATH(vr(-5, -1).makeAllInterval(), "lo >= 0 && lo <= up");
}

TEST(ValRange, AllIntervalOfTheIntegerBounds) {
  auto e = std::dynamic_pointer_cast<MatrixAST::CAllInterval>(vr(1, 9).makeAllInterval());
  ASSERT_TRUE(e);
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(e->Start.ptr())->Value, 1);
  EXPECT_EQ(std::dynamic_pointer_cast<MatrixAST::CConstantInt>(e->Stop.ptr())->Value, 9);
}

TEST(ValRange, Merge) {
  struct SCase {
    CValRange A, B;
    const char *Text;
  };
  // A merge takes the hull of both intervals and the gcd of both moduli: [0,10] mod 4 with [20,30]
  // mod 6 gives [0,30] mod 2. A modulo of 0 is neutral as well, so 0 with 5 stays 5.
  const SCase cases[] = {
      {vr(0, 10, 4), vr(20, 30, 6), "[0,30], mod 2 = 0"},
      {vr(0, 10, 4), emptyRange(), "[0,10]"}, // gcd with an unknown modulo is unknown
      {emptyRange(), vr(0, 10, 4), "[0,10]"},
      {emptyRange(), emptyRange(), "[]"},
      {vr(0, 10, kInf), vr(3, 4, 6), "[0,10], mod 6 = 0"}, // +inf is the gcd's neutral
      {vr(2, 2, 6), vr(-1, 1, 6), "[-1,2], mod 6 = 0"},
      {vr(0, 1, 0), vr(0, 1, 5), "[0,1], mod 5 = 0"},
      {CValRange(), vr(0, 1, 5), "[-inf,inf]"},
  };
  for (const SCase &c : cases) {
    CValRange m = c.A;
    m.merge(c.B);
    EXPECT_EQ(m.format(), c.Text) << c.A.format() << " with " << c.B.format();
  }
  CValRange computed = vr(0, 1);
  computed.Computed = true;
  computed.merge(vr(4, 5));
  EXPECT_TRUE(computed.Computed);

  // 5 is no multiple of 3, so the old modulo must not survive the widening to [0,5].
  CValRange c = vr(0, 3, 3);
  c.mergeConst(5);
  EXPECT_EQ(c.format(), "[0,5]");
  c.mergeConst(kNaN);
  EXPECT_EQ(c.format(), "[-inf,inf]");
  // An empty range adds nothing to the hull, so the constant alone supplies both bounds.
  CValRange e = emptyRange(2);
  e.mergeConst(-7);
  EXPECT_EQ(e.format(), "[-7,-7]");

  CValRange i = vr(1, 2);
  i.mergeInterval(valrangeinterval_t::empty());
  EXPECT_EQ(i.format(), "[1,2]");
  i.mergeInterval(valrangeinterval_t(-3, 0));
  EXPECT_EQ(i.format(), "[-3,2]");
}

TEST(ValRange, EqualAndDividable) {
  // NaN never compares equal to itself, so equal() has to treat two unknown moduli as the same; a
  // plain comparison would make two default ranges differ.
  EXPECT_TRUE(CValRange().equal(CValRange()));
  EXPECT_FALSE(vr(1, 2).equal(emptyRange()));
  EXPECT_FALSE(emptyRange().equal(vr(1, 2)));
  EXPECT_TRUE(emptyRange(3).equal(emptyRange(3)));
  EXPECT_FALSE(emptyRange(3).equal(emptyRange(4)));
  EXPECT_FALSE(emptyRange(3).equal(emptyRange()));
  CValRange halfEmpty = vr(1, 2);
  halfEmpty.Lower = kNaN; // treated as empty, like both NaN
  EXPECT_TRUE(halfEmpty.equal(emptyRange()));
  EXPECT_FALSE(vr(1, 2, 1).equal(vr(1, 3, 1)));
  // Computed takes no part in the comparison.
  CValRange a = vr(1, 2);
  a.Computed = true;
  EXPECT_TRUE(a.equal(vr(1, 2)));

  EXPECT_TRUE(vr(0, 1, 6).isDividable(2));
  EXPECT_FALSE(vr(0, 1, 3).isDividable(2));
  // Zero is a multiple of every number, so modulo 0 passes, as +inf does below; an unknown modulo
  // proves nothing and is refused.
  EXPECT_TRUE(vr(0, 1, 0).isDividable(2));
  EXPECT_FALSE(vr(0, 1).isDividable(2));
  EXPECT_TRUE(vr(0, 1, kInf).isDividable(7));
}

TEST(ValRange, FitDataType) {
  const CDataType uint8 = CDataType().set(CDataType::DataType_Int, 8, true, false, -1);
  const CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  const CDataType str = CDataType().set(CDataType::DataType_String, 0, false, false, -1);
  const CDataType fix = CDataType().set(CDataType::DataType_Fixed, 16, false, false, 8);
  const CDataType boolean = CDataType().set(CDataType::DataType_Bool, 0, false, false, -1);
  // An integer type needs both an interval inside its limits, 0 to 255 here, and a modulo that
  // proves whole numbers. Modulo 0.5 would still allow 127.5.
  EXPECT_TRUE(vr(0, 255, 1).fitDataType(uint8));
  EXPECT_FALSE(vr(0, 255).fitDataType(uint8));
  EXPECT_FALSE(vr(0, 256, 1).fitDataType(uint8));
  EXPECT_FALSE(vr(-1, 255, 1).fitDataType(uint8));
  EXPECT_FALSE(vr(0, 255, 0.5).fitDataType(uint8));
  EXPECT_TRUE(vr(0, 255, kInf).fitDataType(uint8));
  EXPECT_FALSE(emptyRange(1).fitDataType(uint8));
  EXPECT_TRUE(vr(0, 1, 1).fitDataType(boolean));
  EXPECT_TRUE(CValRange().fitDataType(dbl));
  EXPECT_TRUE(emptyRange().fitDataType(dbl));
  EXPECT_FALSE(vr(0, 1, 1).fitDataType(str));
  EXPECT_FALSE(vr(0, 1, 1).fitDataType(fix));
}

// The interval type refuses NaN bounds; no range operation, however empty
// or unbounded its operands, may hand one over.
TEST(ValRange, NoNaNBoundReachesTheInterval) {
  EXPECT_THROW(valrangeinterval_t(kNaN, 1.0), std::invalid_argument);
  const CValRange ranges[] = {CValRange(),  emptyRange(),   emptyRange(3), vr(0, 1, 1),
                              vr(-kInf, 0), vr(2, kInf, 0), vr(1, 1, kInf)};
  const double consts[] = {0, -1, kInf, -kInf, kNaN};
  for (const CValRange &a : ranges) {
    EXPECT_NO_THROW(a.getInterval()) << a.format();
    for (const CValRange &b : ranges) {
      // merge changes its left operand, so every pair starts from a fresh copy of a.
      CValRange m = a;
      EXPECT_NO_THROW(m.merge(b)) << a.format() << " with " << b.format();
      EXPECT_NO_THROW(m.equal(b));
    }
    for (double x : consts) {
      CValRange m = a;
      EXPECT_NO_THROW(m.mergeConst(x));
      EXPECT_NO_THROW(m.isDividable(x));
    }
  }
  valrangeinterval_t e = emptyRange().getInterval();
  EXPECT_TRUE(boost::numeric::empty(e));
  valrangeinterval_t w = CValRange().getInterval();
  EXPECT_EQ(w.lower(), -kInf);
  EXPECT_EQ(w.upper(), kInf);
}

// Outward rounding: point operands whose result is not representable give
// two neighbouring bounds around the exact value, under optimisation too.
TEST(ValRange, IntervalArithmeticRoundsOutward) {
  const valrangeinterval_t one(1.0), three(3.0), two(2.0), tenth(0.1), fifth(0.2);
  const valrangeinterval_t results[] = {one / three, boost::numeric::sqrt(two), tenth + fifth,
                                        tenth * three, one - tenth / three};
  for (const valrangeinterval_t &r : results) {
    EXPECT_LT(r.lower(), r.upper());
    // The bounds must be direct neighbours: a result rounded only to nearest fails the check
    // above, one that is wider than needed fails here.
    EXPECT_EQ(std::nextafter(r.lower(), kInf), r.upper());
  }
  EXPECT_LE((one / three).lower(), 1.0 / 3.0);
  EXPECT_GE((one / three).upper(), 1.0 / 3.0);
  // Exact results stay single values.
  EXPECT_EQ((one + two).lower(), 3.0);
  EXPECT_EQ((one + two).upper(), 3.0);
  // 2^53 + 1 has no double of its own and the literal becomes 2^53; minus 1 this is
  // 9007199254740991, which is exact, so both bounds agree.
  const valrangeinterval_t big(9007199254740993.0 - 1);
  EXPECT_EQ(big.lower(), big.upper());
}

} // namespace
