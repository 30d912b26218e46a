#include "Shared/GCDDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <typeinfo>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GCDDouble, ExactCases) {
  EXPECT_EQ(gcd_double(6, 4), 2.0);
  EXPECT_EQ(gcd_double(4, 6), 2.0);
  EXPECT_EQ(gcd_double(1, 4.9999), 4.9999 / 49999);
  EXPECT_EQ(gcd_double(4.9999, 1), 4.9999 / 49999);
  EXPECT_EQ(gcd_double(0.5, 0.25), 0.25);
  EXPECT_EQ(gcd_double(3, 3), 3.0);
  // The result is the larger operand divided by a whole number.
  EXPECT_EQ(gcd_double(0.1, 0.3), 0.3 / 3);
}

TEST(GCDDouble, InfinityZeroAndNaN) {
  EXPECT_EQ(gcd_double(1, kInf), 1.0);
  EXPECT_EQ(gcd_double(kInf, 1), 1.0);
  EXPECT_EQ(gcd_double(1, 0), 1.0);
  EXPECT_EQ(gcd_double(0, 1), 1.0);
  EXPECT_TRUE(std::isnan(gcd_double(kNaN, 1)));
  EXPECT_TRUE(std::isnan(gcd_double(1, kNaN)));
}

TEST(GCDDouble, NoCommonDivisorIsNaN) {
  // Negative operands have no divisor here, and never raise an error.
  const double negatives[][2] = {{-6, 4}, {6, -4}, {-6, -4}, {-1e-300, 1}, {-kInf, 1}, {1, -kInf}};
  for (const auto &p : negatives) {
    EXPECT_NO_THROW(gcd_double(p[0], p[1])) << p[0] << " " << p[1];
    EXPECT_TRUE(std::isnan(gcd_double(p[0], p[1]))) << p[0] << " " << p[1];
  }

  // Far apart magnitudes: the tolerance exceeds the smaller operand.
  EXPECT_TRUE(std::isnan(gcd_double(1e300, 1e-300)));
  EXPECT_TRUE(std::isnan(
      gcd_double(std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min())));
}

// Whole multiples of a common step give back that step (or a multiple of it
// that still divides both), and every result divides the larger operand.
TEST(GCDDouble, RandomMultiples) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int> mult(1, 1000);
  std::uniform_real_distribution<double> stepDist(1e-6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    const double step = stepDist(rng);
    const int m = mult(rng), n = mult(rng);
    const double a = m * step, b = n * step;
    const double g = gcd_double(a, b);
    if (std::isnan(g))
      continue; // rounding of the products can hide the common step
    const double big = std::max(a, b);
    const double q = big / g;
    EXPECT_NEAR(q, std::round(q), 1e-6 * q) << a << " " << b;
    EXPECT_GE(g, step * (1 - 1e-9)) << a << " " << b;
  }
}

TEST(GCDDouble, RandomPairsTerminate) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> expo(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    const double a = std::pow(10.0, expo(rng));
    const double b = std::pow(10.0, expo(rng));
    const double g = gcd_double(a, b);
    EXPECT_TRUE(std::isnan(g) || (g > 0 && g <= std::max(a, b))) << a << " " << b;
  }
}

TEST(GCDDouble, PlainVariant) {
  EXPECT_EQ(gcd2_double(6, 4), 2.0);
  EXPECT_EQ(gcd2_double(1, kInf), 1.0);
  EXPECT_TRUE(std::isnan(gcd2_double(1, 0)));
  EXPECT_TRUE(std::isnan(gcd2_double(kNaN, 2)));
}

} // namespace

class CPassSCC {};
struct SRecord {};
enum EKind { EKindA };
namespace ns {
class CInner {};
} // namespace ns

TEST(SimplifyClassName, Names) {
  EXPECT_EQ(simplifyClassName(typeid(CPassSCC).name()), "PassSCC");
  EXPECT_EQ(simplifyClassName("class CPassSCC"), "PassSCC");
  EXPECT_EQ(simplifyClassName(typeid(SRecord).name()), "Record");
  EXPECT_EQ(simplifyClassName(typeid(EKind).name()), "Kind");
  // Any leading C, S or E goes, whatever it stands for.
  EXPECT_EQ(simplifyClassName("Example"), "xample");
  EXPECT_EQ(simplifyClassName(typeid(ns::CInner).name()), "ns::CInner");
  EXPECT_EQ(simplifyClassName(""), "");
  EXPECT_EQ(simplifyClassName("Pass"), "Pass");
}
