#pragma once

#include <opencv2/core.hpp>

struct nxp_vid_buffer;

namespace cv {
namespace nexell {

enum { MAX_BUFFER_COUNT = 4 };

// Fills `count` buffer records with ion-allocated, mapped planes for frames
// of the given size and V4L2 pixel format: 0, or the failing call's negative
// code (-1 when mapping fails). Records keep what was set up so far, so the
// caller can release them after a failure.
int alloc_buffers(int ion_fd, int count, nxp_vid_buffer *bufs[], int width, int height, int format);

// Camera frames of the board's sensor as OpenCV matrices: the luma plane
// without a copy (grey), or a new 4-channel B, G, R, 255 image (colour).
class VideoCapture {
public:
  explicit VideoCapture(bool grey);
  VideoCapture(int width, int height, bool grey);
  ~VideoCapture();
  VideoCapture(const VideoCapture &) = delete;
  VideoCapture &operator=(const VideoCapture &) = delete;

  bool isOpened() const;
  // Hands the held buffer back and takes the next frame; false when the
  // camera is not open or no frame could be taken.
  bool grab();
  // Delivers the frame taken by grab; the channel is ignored.
  bool retrieve(cv::Mat &image, int channel = 0);
  bool read(cv::Mat &image);
  VideoCapture &operator>>(cv::Mat &image);

private:
  void init(int width, int height, bool grey);
  // Unmaps and closes every plane and frees the records.
  void releaseBuffers();

  int ion_fd = -1;
  int width = 0;
  int height = 0;
  bool grey = false;
  int cap_index = 0;
  bool opened = false;
  nxp_vid_buffer *bufptrs[MAX_BUFFER_COUNT] = {};
  nxp_vid_buffer *bufptr = nullptr;
};

} // namespace nexell
} // namespace cv
