/* Stand-in of the Kinect camera interface for the tests: counts calls,
   fills the destination with a numbered image, returns chosen results. */
#ifndef ZQV_BOARD_TESTS_FAKEKINECT_H
#define ZQV_BOARD_TESTS_FAKEKINECT_H

#ifdef __cplusplus
extern "C" {
#endif

enum { FAKE_KINECT_IMAGE_BYTES = 64 };

extern int fake_kinect_init_calls;
extern int fake_kinect_init_width;
extern int fake_kinect_init_height;
extern int fake_kinect_get_calls;
extern void *fake_kinect_last_destination;
/* KinectInterfaceInit's result; KinectGetImage returns 1000 + the call's
   number, negated on every even call. */
extern int fake_kinect_init_result;

void fake_kinect_reset(void);

#ifdef __cplusplus
}
#endif

#endif
