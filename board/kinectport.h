/* Input hook that takes a program's frames from a Kinect camera. */
#ifndef ZQV_BOARD_KINECTPORT_H
#define ZQV_BOARD_KINECTPORT_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 until the camera has been started. */
extern int inNeedsInit;

/* Starts the camera on first use (640 x 480), then fetches one image into
   the destination and returns KinectGetImage's result. */
int kinectportdata(void *destination);

#ifdef __cplusplus
}
#endif

#endif
