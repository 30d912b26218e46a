// The NEON conversion on the host, through SIMDe's NEON intrinsics (the ARM
// build runs the same checks under qemu-arm).
#include "board/tests/YuvCheck.h"
#include "board/yuvneon.h"

#include <gtest/gtest.h>

namespace {

TEST(YuvNeon, KnownSamples) { EXPECT_EQ(yuv_check_known_values(), 0); }

TEST(YuvNeon, RandomFramesOfEdgeSizesMatchTheReference) { EXPECT_EQ(yuv_check_sizes(), 0); }

TEST(YuvNeon, NarrowerThanSixteenWritesNothing) { EXPECT_EQ(yuv_check_narrow(), 0); }

TEST(YuvNeon, FourTwoZeroRowPairsShareChroma) { EXPECT_EQ(yuv_check_shared_chroma(), 0); }

TEST(YuvNeon, OddHeightFourTwoZeroStaysInside) {
  // The last single row has its own chroma row and nothing after it.
  for (int h : {1, 3, 5, 601})
    EXPECT_EQ(yuv_check_frame(1, 800, h, 77 + h), 0) << h;
}

TEST(YuvNeon, ReferenceIsTheFixedPointFormula) {
  // Spot values of the formula itself, so reference and routine cannot
  // drift together.
  uint8_t px[4];
  yuv_reference_pixel(128, 64, 192, px);
  EXPECT_EQ(px[2], 232); // R = (74*128 + 102*192 - 14240 + 32) >> 6
  EXPECT_EQ(px[1], 103); // G = (74*128 - 25*64 - 52*192 + 8672 + 32) >> 6
  EXPECT_EQ(px[0], 1);   // B = (74*128 + 129*64 - 17696 + 32) >> 6
  EXPECT_EQ(px[3], 255);
}

} // namespace
