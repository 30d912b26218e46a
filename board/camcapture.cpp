/*
 * Takes frames from a V4L2 camera pipeline into four mapped ion buffers and delivers them as
 * OpenCV matrices. Set-up allocates the buffers, configures clipper and sensor, queues every
 * buffer and starts the stream; a failed step undoes the earlier ones and leaves the object
 * closed. From then on grab takes one filled buffer and holds it until the next grab queues it
 * again, and retrieve only reads the held buffer. A grey matrix points straight into that buffer,
 * so its pixels are good only until the next grab or the end of the object.
 */
#include "board/camcapture.h"

#include "board/platform/NexellPlatform.h"
#include "board/yuvneon.h"

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cv {
namespace nexell {

namespace {

// Used for the allocation and for the clipper alike. The two must agree, and retrieve relies on
// this layout of three planes with chroma at half the luma width.
const int FMT_PREVIEW = V4L2_PIX_FMT_YUV422P;
const int FMT_SENDOR = 0x2008; // media-bus YUYV8 2X8
const unsigned ION_HEAP_MASK = 0x40;

int align32(int n) { return (n + 31) & ~31; }

int plane_count(int format) {
  switch (format) {
  case V4L2_PIX_FMT_YUYV:
  case V4L2_PIX_FMT_RGB565:
    return 1;
  default:
    return 3;
  }
}

// Width and height are both rounded up to 32, so 800 x 600 takes 800 * 608 = 486400 bytes for luma
// and 243200 for each 4:2:2 chroma plane.
int get_size(int width, int height, int plane, int format) {
  int a = align32(width) * align32(height);
  switch (format) {
  case V4L2_PIX_FMT_YUV444:
    return a;
  case V4L2_PIX_FMT_YUV420M:
  case V4L2_PIX_FMT_YUV422P:
    return plane == 0 ? a : a / 2;
  case V4L2_PIX_FMT_YUYV:
  case V4L2_PIX_FMT_RGB565:
    return 2 * a;
  default:
    return 2 * a;
  }
}

// Prints a failed set-up call as "<number>: `<call>' = <code>".
bool failed(int rc, int number, const char *call) {
  // Only negative codes are failures. Returning true for them lets init chain the calls with ||
  // and stop at the first that fails.
  if (rc >= 0)
    return false;
  fprintf(stderr, "%.3d: `%s' = %d\n", number, call, rc);
  return true;
}

} // namespace

int alloc_buffers(int ion_fd, int count, nxp_vid_buffer *bufs[], int width, int height,
                  int format) {
  int planes = plane_count(format);
  for (int i = 0; i < count; ++i) {
    nxp_vid_buffer *buf = bufs[i];
    buf->plane_num = planes;
    for (int j = 0; j < planes; ++j) {
      int size = get_size(width, height, j, format);
      int rc = ion_alloc_fd(ion_fd, size, 0, ION_HEAP_MASK, 0, &buf->fds[j]);
      if (rc < 0) {
        // releaseBuffers closes any descriptor from 0 up, so a plane without an allocation has to
        // hold -1.
        buf->fds[j] = -1;
        fprintf(stderr, "E/%.3d: failed to ion alloc %d\n", 131, size);
        return rc;
      }
      void *virt = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, buf->fds[j], 0);
      // MAP_FAILED is not null, so it must not reach virt, where releaseBuffers would take it for
      // a mapping. The descriptor stays in the record and is closed there.
      if (virt == MAP_FAILED) {
        fprintf(stderr, "E/%.3d: failed to mmap\n", 136);
        return -1;
      }
      buf->virt[j] = static_cast<char *>(virt);
      // Known from the mapping on, so a failure below can still unmap it.
      buf->sizes[j] = size;
      rc = ion_get_phys(ion_fd, buf->fds[j], &buf->phys[j]);
      if (rc < 0) {
        fprintf(stderr, "E/%.3d: failed to get phys\n", 141);
        return rc;
      }
    }
  }
  return 0;
}

VideoCapture::VideoCapture(bool grey) { init(800, 600, grey); }

VideoCapture::VideoCapture(int width, int height, bool grey) { init(width, height, grey); }

VideoCapture::~VideoCapture() {
  // A failed init has already released whatever it had acquired.
  if (!opened)
    return;
  releaseBuffers();
  v4l2_exit();
  close(ion_fd);
}

bool VideoCapture::isOpened() const { return opened; }

void VideoCapture::releaseBuffers() {
  for (nxp_vid_buffer *&buf : bufptrs) {
    if (!buf)
      continue;
    // Goes over all three planes whatever plane_num says: a record that was only partly set up has
    // null and -1 in the rest, and those are skipped.
    for (int j = 0; j < 3; ++j) {
      if (buf->virt[j])
        munmap(buf->virt[j], buf->sizes[j]);
      if (buf->fds[j] >= 0)
        close(buf->fds[j]);
    }
    delete buf;
    buf = nullptr;
  }
  bufptr = nullptr;
}

void VideoCapture::init(int width, int height, bool grey) {
  this->grey = grey;
  this->width = width;
  this->height = height;
  opened = false;

  ion_fd = ion_open();
  if (ion_fd < 0) {
    fprintf(stderr, "E/%.3d: failed to open camera device, errno = %d\n", 221, errno);
    return;
  }
  V4l2UsageScheme scheme = {};
  scheme.useClipper0 = 1;
  scheme.useMlc0Video = 1;
  int rc = v4l2_init(&scheme);
  if (rc < 0) {
    fprintf(stderr, "E/%.3d: failed to initialize V4L2, %d\n", 233, rc);
    close(ion_fd);
    return;
  }
  for (nxp_vid_buffer *&buf : bufptrs) {
    buf = new nxp_vid_buffer{};
    // Zeroed records would name descriptor 0, and a clean-up after a partial allocation would
    // close it.
    for (int j = 0; j < 3; ++j)
      buf->fds[j] = -1;
  }
  rc = alloc_buffers(ion_fd, MAX_BUFFER_COUNT, bufptrs, width, height, FMT_PREVIEW);
  if (rc < 0) {
    fprintf(stderr, "E/%.3d: failed to allocate buffers, %d\n", 246, rc);
    releaseBuffers();
    v4l2_exit();
    close(ion_fd);
    return;
  }

  // The || chain ends at the first failure, so one message is printed and no later call is made.
  // For a width other than 800 the sensor is set to 800 x 600 first and then to the wanted size;
  // at width 800 only the second call is made.
  bool bad = failed(v4l2_set_format(nxp_v4l2_clipper0, width, height, FMT_PREVIEW), 255,
                    "v4l2_set_format(nxp_v4l2_clipper0, width, height, FMT_PREVIEW)") ||
             failed(v4l2_set_crop_with_pad(nxp_v4l2_clipper0, 2, 0, 0, width, height), 256,
                    "v4l2_set_crop_with_pad(nxp_v4l2_clipper0, 2, 0, 0, width, height)") ||
             (width != 800 && failed(v4l2_set_format(nxp_v4l2_sensor0, 800, 600, FMT_SENDOR), 260,
                                     "v4l2_set_format(nxp_v4l2_sensor0, 800, 600, FMT_SENDOR)")) ||
             failed(v4l2_set_format(nxp_v4l2_sensor0, width, height, FMT_SENDOR), 261,
                    "v4l2_set_format(nxp_v4l2_sensor0, width, height, FMT_SENDOR)") ||
             failed(v4l2_set_ctrl(nxp_v4l2_sensor0, V4L2_CID_EXPOSURE_AUTO, 0), 263,
                    "v4l2_set_ctrl(nxp_v4l2_sensor0, V4L2_CID_EXPOSURE_AUTO, 0)") ||
             failed(v4l2_reqbuf(nxp_v4l2_clipper0, MAX_BUFFER_COUNT), 265,
                    "v4l2_reqbuf(nxp_v4l2_clipper0, MAX_BUFFER_COUNT)");
  if (!bad) {
    // Buffer i is queued under index i, which is what lets a dequeued index select its record in
    // bufptrs.
    for (int i = 0; i < MAX_BUFFER_COUNT; ++i)
      v4l2_qbuf(nxp_v4l2_clipper0, bufptrs[i]->plane_num, i, bufptrs[i], -1, nullptr);
    bad = failed(v4l2_streamon(nxp_v4l2_clipper0), 274, "v4l2_streamon(nxp_v4l2_clipper0)");
  }
  if (bad) {
    releaseBuffers();
    v4l2_exit();
    close(ion_fd);
    return;
  }

  // The first frames are dropped. A buffer that could not be dequeued is
  // not queued again under a made-up index.
  for (int i = 0; i < 4; ++i) {
    int index = -1;
    if (v4l2_dqbuf(nxp_v4l2_clipper0, bufptrs[0]->plane_num, &index, nullptr) < 0 || index < 0 ||
        index >= MAX_BUFFER_COUNT)
      continue;
    v4l2_qbuf(nxp_v4l2_clipper0, bufptrs[index]->plane_num, index, bufptrs[index], -1, nullptr);
  }
  cap_index = 0;
  bufptr = nullptr;
  opened = true;
}

bool VideoCapture::grab() {
  if (!opened)
    return false;
  // The held buffer goes back under the index it came with. bufptr is cleared before the dequeue,
  // so after a failure retrieve has no stale frame to deliver.
  if (bufptr) {
    v4l2_qbuf(nxp_v4l2_clipper0, bufptr->plane_num, cap_index, bufptr, -1, nullptr);
    bufptr = nullptr;
  }
  int index = -1;
  if (v4l2_dqbuf(nxp_v4l2_clipper0, bufptrs[0]->plane_num, &index, nullptr) < 0 || index < 0 ||
      index >= MAX_BUFFER_COUNT)
    return false;
  cap_index = index;
  bufptr = bufptrs[index];
  return true;
}

bool VideoCapture::retrieve(cv::Mat &image, int channel) {
  (void)channel;
  if (!bufptr)
    return false;
  int lumaStride = align32(width);
  if (grey) {
    // The matrix borrows the mapped plane and does not own it; callers who need the pixels for
    // longer must clone it. Rows are lumaStride apart, 128 bytes for a width of 100.
    image = cv::Mat(height, width, CV_8UC1, bufptr->virt[0], lumaStride);
    return true;
  }
  // A new matrix for each call leaves images delivered earlier untouched, even if the caller
  // passes the same variable again.
  image = cv::Mat(height, width, CV_8UC4);
  // The chroma planes follow the aligned luma rows: half their stride.
  yuv422_2_rgb8888_neon(image.data, reinterpret_cast<const uint8_t *>(bufptr->virt[0]),
                        reinterpret_cast<const uint8_t *>(bufptr->virt[1]),
                        reinterpret_cast<const uint8_t *>(bufptr->virt[2]), width, height,
                        lumaStride, lumaStride / 2, 4 * width);
  return true;
}

bool VideoCapture::read(cv::Mat &image) { return grab() && retrieve(image, 0); }

VideoCapture &VideoCapture::operator>>(cv::Mat &image) {
  // The result is dropped. When no frame is taken the image keeps its former content, so a caller
  // who must know has to use read.
  read(image);
  return *this;
}

} // namespace nexell
} // namespace cv
