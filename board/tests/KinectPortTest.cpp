// The Kinect input hook against a stand-in of the camera interface.
#include "board/kinectport.h"
#include "board/tests/FakeKinect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KinectPort, StartsOnceAndPassesEveryResultThrough) {
  fake_kinect_reset();
  // The flag is a global that outlives a test, so it is raised here to keep the tests independent
  // of their order.
  inNeedsInit = 1;
  std::vector<unsigned char> image(FAKE_KINECT_IMAGE_BYTES, 0);
  const int expected[] = {1001, -1002, 1003};
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(kinectportdata(image.data()), expected[call]) << call;
    EXPECT_EQ(fake_kinect_init_calls, 1);
    EXPECT_EQ(fake_kinect_get_calls, call + 1);
    EXPECT_EQ(fake_kinect_last_destination, image.data());
    // The last byte shows that the whole image arrived: 1, 2, then 3.
    EXPECT_EQ(image[FAKE_KINECT_IMAGE_BYTES - 1], call + 1);
  }
  EXPECT_EQ(fake_kinect_init_width, 640);
  EXPECT_EQ(fake_kinect_init_height, 480);
  EXPECT_EQ(inNeedsInit, 0);
}

TEST(KinectPort, AFailedStartIsNotRetried) {
  fake_kinect_reset();
  fake_kinect_init_result = -1;
  inNeedsInit = 1;
  unsigned char image[FAKE_KINECT_IMAGE_BYTES];
  // Though the start reports -1, both calls must still reach KinectGetImage, and the second must
  // not start the camera again.
  kinectportdata(image);
  kinectportdata(image);
  EXPECT_EQ(fake_kinect_init_calls, 1);
  EXPECT_EQ(fake_kinect_get_calls, 2);
}

} // namespace
