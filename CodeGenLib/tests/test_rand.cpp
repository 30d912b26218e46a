// Tests of the run-time random-number module of generated programs.
#include "zqv_codegen_rand.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The Mersenne Twister stream from seed 5489: the values MATLAB's rand
// gives after "rng default".
TEST(RandModule, TwisterMatchesTheDefaultStream) {
  ZQV_rand_mt_seed(5489UL);
  EXPECT_DOUBLE_EQ(ZQV_rand_mt(), 0.8147236863931789);
  EXPECT_DOUBLE_EQ(ZQV_rand_mt(), 0.9057919370756192);
  EXPECT_DOUBLE_EQ(ZQV_rand_mt(), 0.1269868162935061);
  // Reseeding restarts the stream.
  ZQV_rand_mt_seed(5489UL);
  EXPECT_DOUBLE_EQ(ZQV_rand_mt(), 0.8147236863931789);
}

TEST(RandModule, TwisterStaysInsideTheOpenInterval) {
  ZQV_rand_mt_seed(1UL);
  for (int i = 0; i < 100000; ++i) {
    double r = ZQV_rand_mt();
    ASSERT_GT(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(RandModule, IntegersCoverOneToMax) {
  ZQV_rand_mt_seed(5489UL);
  std::set<double> seen;
  for (int i = 0; i < 10000; ++i) {
    double k = ZQV_randi_mt(6.7); // rounded down to 6
    ASSERT_GE(k, 1.0);
    ASSERT_LE(k, 6.0);
    ASSERT_EQ(k, double(long(k)));
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 6u);
  // A bound below one, or NaN, leaves only 1.
  EXPECT_EQ(ZQV_randi_mt(0.5), 1.0);
  EXPECT_EQ(ZQV_randi_mt(0.0 / 0.0), 1.0);
}

// Scilab's urand from its start seed 0.
TEST(RandModule, UrandMatchesScilab) {
  EXPECT_NEAR(ZQV_rand_urand(), 0.2113249, 5e-8);
  EXPECT_NEAR(ZQV_rand_urand(), 0.7560439, 5e-8);
  EXPECT_NEAR(ZQV_rand_urand(), 0.0002211, 5e-8);
}

} // namespace
