/* The Kinect camera interface that the board's build links in. */
#ifndef ZQV_BOARD_KINECTINTERFACE_H
#define ZQV_BOARD_KINECTINTERFACE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the camera for images of the given size. */
int KinectInterfaceInit(int width, int height);
/* Fills the destination with the next image; returns its status. */
int KinectGetImage(void *destination);

#ifdef __cplusplus
}
#endif

#endif
