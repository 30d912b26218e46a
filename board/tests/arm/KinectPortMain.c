/* The Kinect input hook on the ARM build, run under qemu-arm. */
#include "board/kinectport.h"
#include "board/tests/FakeKinect.h"

#include <stdio.h>

static int errors;

/* Counts a failure and carries on, so one run reports them all. */
static void expect(int ok, const char *what) {
  if (!ok) {
    printf("failed: %s\n", what);
    ++errors;
  }
}

int main(void) {
  static const int expected[] = {1001, -1002, 1003};
  unsigned char image[FAKE_KINECT_IMAGE_BYTES] = {0};
  int call;
  fake_kinect_reset();
  /* Must come before the first kinectportdata call, which is expected to clear the flag; the
     fake's reset does not touch it. */
  expect(inNeedsInit == 1, "inNeedsInit starts at 1");
  for (call = 0; call < 3; ++call) {
    expect(kinectportdata(image) == expected[call], "result passed through");
    expect(fake_kinect_init_calls == 1, "one start");
    expect(fake_kinect_get_calls == call + 1, "one image per call");
    expect(fake_kinect_last_destination == image, "the caller's destination");
    expect(image[FAKE_KINECT_IMAGE_BYTES - 1] == call + 1, "image filled");
  }
  expect(fake_kinect_init_width == 640 && fake_kinect_init_height == 480, "640 x 480");
  expect(inNeedsInit == 0, "inNeedsInit cleared");
  printf("%s: %d errors\n", errors ? "FAILED" : "passed", errors);
  /* Turned into 0 or 1, since an exit status keeps only 8 bits and a count of 256 would read as
     success. */
  return errors != 0;
}
