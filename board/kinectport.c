#include "board/kinectport.h"

#include "board/platform/KinectInterface.h"

int inNeedsInit = 1;

int kinectportdata(void *destination) {
  /* The start's result is not looked at: a failed start is not retried. */
  if (inNeedsInit) {
    KinectInterfaceInit(640, 480);
    inNeedsInit = 0;
  }
  return KinectGetImage(destination);
}
