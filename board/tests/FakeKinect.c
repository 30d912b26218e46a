/*
 * Stands in for the camera by noting arguments in plain globals, which a test clears with the
 * reset, may preset with an init result, and reads after the calls.
 */
#include "board/tests/FakeKinect.h"

#include "board/platform/KinectInterface.h"

#include <string.h>

int fake_kinect_init_calls;
int fake_kinect_init_width;
int fake_kinect_init_height;
int fake_kinect_get_calls;
void *fake_kinect_last_destination;
int fake_kinect_init_result;

void fake_kinect_reset(void) {
  fake_kinect_init_calls = 0;
  fake_kinect_init_width = 0;
  fake_kinect_init_height = 0;
  fake_kinect_get_calls = 0;
  fake_kinect_last_destination = 0;
  fake_kinect_init_result = 0;
}

int KinectInterfaceInit(int width, int height) {
  ++fake_kinect_init_calls;
  fake_kinect_init_width = width;
  fake_kinect_init_height = height;
  return fake_kinect_init_result;
}

int KinectGetImage(void *destination) {
  int n = ++fake_kinect_get_calls;
  fake_kinect_last_destination = destination;
  /* Call 3 fills the 64 bytes with 3; memset keeps the low byte only, so call 256 would write
     zeros. */
  memset(destination, n, FAKE_KINECT_IMAGE_BYTES);
  return n % 2 ? 1000 + n : -(1000 + n);
}
