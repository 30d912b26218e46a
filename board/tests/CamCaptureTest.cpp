// The camera class over the recording stand-in of the board platform.
#include "board/camcapture.h"
#include "board/tests/FakeNexell.h"
#include "board/tests/YuvCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cv::nexell::VideoCapture;
using Log = std::vector<std::string>;

int align32(int n) { return (n + 31) & ~31; }

const char kScheme[] =
    "v4l2_init(clipper0=1 clipper1=0 decimator0=0 decimator1=0 mlc0video=1 mlc1video=0)";

// Formats with fewer than three placeholders ignore the surplus arguments.
std::string str(const char *format, int a, int b = 0, int c = 0) {
  char text[128];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The calls of a successful set-up, warm-up frames included.
Log setupLog(int width, int height) {
  // 800 x 600 gives 486400 and 640 x 480 gives 307200; the chroma planes are half of that. The
  // sizes are worked out again here, independently of get_size.
  int a = align32(width) * align32(height);
  Log log = {"ion_open()", kScheme};
  for (int buf = 0; buf < 4; ++buf)
    for (int size : {a, a / 2, a / 2}) {
      log.push_back(str("ion_alloc_fd(%d, 0, 0x40, 0)", size));
      log.push_back("ion_get_phys()");
    }
  // Device 5 is the clipper and device 0 the sensor. 0x50323234 is V4L2_PIX_FMT_YUV422P, the
  // characters 4, 2, 2, P with the lowest byte first.
  log.push_back(str("v4l2_set_format(5, %d, %d, 0x50323234)", width, height));
  log.push_back(str("v4l2_set_crop_with_pad(5, 2, 0, 0, %d, %d)", width, height));
  if (width != 800)
    log.push_back("v4l2_set_format(0, 800, 600, 0x2008)");
  log.push_back(str("v4l2_set_format(0, %d, %d, 0x2008)", width, height));
  log.push_back("v4l2_set_ctrl(0, 0x9a0901, 0)");
  log.push_back("v4l2_reqbuf(5, 4)");
  for (int i = 0; i < 4; ++i)
    log.push_back(str("v4l2_qbuf(5, 3, %d, -1)", i));
  log.push_back("v4l2_streamon(5)");
  // The buffers are expected back in the order they were queued, so after the warm-up buffer 0 is
  // next again.
  for (int i = 0; i < 4; ++i) {
    log.push_back("v4l2_dqbuf(5, 3)");
    log.push_back(str("v4l2_qbuf(5, 3, %d, -1)", i));
  }
  return log;
}

// The calls logged since a mark, as a copy that later calls do not change. A mark beyond the end
// gives an empty log.
Log tail(size_t from) {
  const Log &log = fake_nexell::log();
  return Log(log.begin() + std::min(from, log.size()), log.end());
}

// Pixels of `image` that differ from the reference conversion of the last
// dequeued buffer (chroma rows at half the aligned luma stride).
int colourMismatches(const cv::Mat &image, int width, int height) {
  // Reads the planes through their mappings, so the camera must still be alive and holding this
  // buffer.
  const nxp_vid_buffer *buf = fake_nexell::lastDequeued();
  int ls = align32(width), cs = ls / 2, bad = 0;
  const auto *y = reinterpret_cast<const uint8_t *>(buf->virt[0]);
  const auto *u = reinterpret_cast<const uint8_t *>(buf->virt[1]);
  const auto *v = reinterpret_cast<const uint8_t *>(buf->virt[2]);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      uint8_t want[4];
      // With a width of 100 the strides are 128 and 64: row 1, column 10 reads luma byte 138 and
      // chroma byte 69.
      yuv_reference_pixel(y[r * ls + c], u[r * cs + c / 2], v[r * cs + c / 2], want);
      if (memcmp(image.ptr<uint8_t>(r) + 4 * c, want, 4) != 0)
        ++bad;
    }
  return bad;
}

class CamCapture : public testing::Test {
protected:
  void SetUp() override { fake_nexell::reset(); }
  // Meant for when the camera is destroyed or its set-up has failed; an open camera still holds
  // its planes.
  void expectAllReleased() {
    EXPECT_EQ(fake_nexell::openDescriptors(), 0);
    EXPECT_EQ(fake_nexell::liveMappings(), 0);
  }
};

TEST_F(CamCapture, GreyFramesAreTheLumaPlaneOfTheHeldBuffer) {
  {
    // The inner scope destroys the camera before the checks on its release.
    VideoCapture cam(true);
    EXPECT_EQ(fake_nexell::log(), setupLog(800, 600));
    ASSERT_TRUE(cam.isOpened());
    // Four buffers of three planes each.
    EXPECT_EQ(fake_nexell::liveMappings(), 12);

    cv::Mat image;
    size_t mark = fake_nexell::log().size();
    ASSERT_TRUE(cam.read(image));
    // Nothing is held before the first read, so it only dequeues. The second read, below, must
    // first give buffer 0 back.
    EXPECT_EQ(tail(mark), (Log{"v4l2_dqbuf(5, 3)"}));
    EXPECT_EQ(image.rows, 600);
    EXPECT_EQ(image.cols, 800);
    EXPECT_EQ(image.type(), CV_8UC1);
    EXPECT_EQ(image.step[0], 800u);
    EXPECT_EQ(image.data, reinterpret_cast<uchar *>(fake_nexell::lastDequeued()->virt[0]));
    EXPECT_EQ(image.u, nullptr) << "no copy: the matrix does not own the plane";

    mark = fake_nexell::log().size();
    cam >> image;
    EXPECT_EQ(tail(mark), (Log{"v4l2_qbuf(5, 3, 0, -1)", "v4l2_dqbuf(5, 3)"}));
    EXPECT_EQ(image.data, reinterpret_cast<uchar *>(fake_nexell::lastDequeued()->virt[0]));
  }
  // The destructor still closes the ion handle after this, but that is a system call and not one
  // of the platform's.
  EXPECT_EQ(fake_nexell::log().back(), "v4l2_exit()");
  expectAllReleased();
}

TEST_F(CamCapture, ColourFramesAreNewConvertedImages) {
  {
    VideoCapture cam(640, 480, false);
    EXPECT_EQ(fake_nexell::log(), setupLog(640, 480)) << "sensor set to 800 x 600 first";
    ASSERT_TRUE(cam.isOpened());
    cv::Mat image;
    ASSERT_TRUE(cam.read(image));
    EXPECT_EQ(image.rows, 480);
    EXPECT_EQ(image.cols, 640);
    EXPECT_EQ(image.type(), CV_8UC4);
    EXPECT_EQ(colourMismatches(image, 640, 480), 0);
    // `first` shares its pixels with `image`, while firstCopy is a deep copy. Keeping `first`
    // alive also keeps its memory in use, so the next frame cannot land at the same address by
    // chance and the comparison of the data pointers means something.
    cv::Mat first = image;
    cv::Mat firstCopy = image.clone();
    ASSERT_TRUE(cam.read(image));
    EXPECT_NE(image.data, first.data) << "each frame is a new matrix";
    EXPECT_EQ(colourMismatches(image, 640, 480), 0);
    // A zero maximum difference shows that the second read did not write into the first frame.
    EXPECT_EQ(cv::norm(first, firstCopy, cv::NORM_INF), 0);
  }
  expectAllReleased();
}

TEST_F(CamCapture, NarrowFramesUseTheAlignedStrides) {
  {
    VideoCapture cam(100, 60, true);
    ASSERT_TRUE(cam.isOpened());
    // 100 x 60 is rounded up to 128 x 64 = 8192 bytes, with 4096 for chroma. Entries 0 and 1 of
    // the log are ion_open and v4l2_init; each allocation is then followed by its ion_get_phys,
    // which puts the first two allocations at 2 and 4.
    EXPECT_EQ(fake_nexell::log()[2], "ion_alloc_fd(8192, 0, 0x40, 0)");
    EXPECT_EQ(fake_nexell::log()[4], "ion_alloc_fd(4096, 0, 0x40, 0)");
    cv::Mat image;
    ASSERT_TRUE(cam.read(image));
    EXPECT_EQ(image.cols, 100);
    EXPECT_EQ(image.rows, 60);
    EXPECT_EQ(image.step[0], 128u);
  }
  {
    // Chroma rows follow the 128-byte luma rows, 64 bytes apart.
    VideoCapture cam(100, 60, false);
    cv::Mat image;
    ASSERT_TRUE(cam.read(image));
    EXPECT_EQ(colourMismatches(image, 100, 60), 0);
  }
  expectAllReleased();
}

TEST_F(CamCapture, RetrieveBeforeGrabLeavesTheImage) {
  VideoCapture cam(true);
  // A small matrix with a known value shows that a refused retrieve changes neither size nor
  // pixels. The frames dropped during set-up do not count as grabbed.
  cv::Mat image(2, 3, CV_8UC1, cv::Scalar(7));
  EXPECT_FALSE(cam.retrieve(image, 0));
  EXPECT_EQ(image.rows, 2);
  EXPECT_EQ(image.at<uchar>(1, 2), 7);
}

TEST_F(CamCapture, IonOpenFailure) {
  fake_nexell::failCall("ion_open", -13);
  // The constructor does the printing, so capturing has to start before it.
  testing::internal::CaptureStderr();
  VideoCapture cam(true);
  // The message shows errno and not the returned code, hence 13 and not -13.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "E/221: failed to open camera device, errno = 13\n");
  EXPECT_FALSE(cam.isOpened());
  cv::Mat image;
  EXPECT_FALSE(cam.grab());
  EXPECT_FALSE(cam.read(image));
  // The refused grab and read reach no platform call.
  EXPECT_EQ(fake_nexell::log(), (Log{"ion_open()"}));
}

TEST_F(CamCapture, FailedSetUpReleasesEverything) {
  // The nth call of `function` fails with `code`; an empty name makes no call fail and is used
  // with unmappable memory. With three planes a buffer, the fifth allocation is the second
  // buffer's first chroma plane, hence 243200 bytes. The second v4l2_set_format is reported as 260
  // at width 640 but as 261 at width 800, where the extra sensor call is left out.
  struct Case {
    const char *function;
    int nth, code, width;
    bool unmappable;
    std::string message;
  } cases[] = {
      {"v4l2_init", 1, -19, 800, false, "E/233: failed to initialize V4L2, -19\n"},
      {"ion_alloc_fd", 5, -12, 800, false,
       "E/131: failed to ion alloc 243200\nE/246: failed to allocate buffers, -12\n"},
      {"ion_get_phys", 7, -5, 800, false,
       "E/141: failed to get phys\nE/246: failed to allocate buffers, -5\n"},
      {"", 0, 0, 800, true, "E/136: failed to mmap\nE/246: failed to allocate buffers, -1\n"},
      {"v4l2_set_format", 1, -22, 800, false,
       "255: `v4l2_set_format(nxp_v4l2_clipper0, width, height, FMT_PREVIEW)' = -22\n"},
      {"v4l2_set_crop_with_pad", 1, -22, 800, false,
       "256: `v4l2_set_crop_with_pad(nxp_v4l2_clipper0, 2, 0, 0, width, height)' = -22\n"},
      {"v4l2_set_format", 2, -22, 640, false,
       "260: `v4l2_set_format(nxp_v4l2_sensor0, 800, 600, FMT_SENDOR)' = -22\n"},
      {"v4l2_set_format", 3, -22, 640, false,
       "261: `v4l2_set_format(nxp_v4l2_sensor0, width, height, FMT_SENDOR)' = -22\n"},
      {"v4l2_set_format", 2, -22, 800, false,
       "261: `v4l2_set_format(nxp_v4l2_sensor0, width, height, FMT_SENDOR)' = -22\n"},
      {"v4l2_set_ctrl", 1, -1, 800, false,
       "263: `v4l2_set_ctrl(nxp_v4l2_sensor0, V4L2_CID_EXPOSURE_AUTO, 0)' = -1\n"},
      {"v4l2_reqbuf", 1, -16, 800, false,
       "265: `v4l2_reqbuf(nxp_v4l2_clipper0, MAX_BUFFER_COUNT)' = -16\n"},
      {"v4l2_streamon", 1, -5, 800, false, "274: `v4l2_streamon(nxp_v4l2_clipper0)' = -5\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Clears the log and the failure planned by the previous case.
    fake_nexell::reset();
    if (*c.function)
      fake_nexell::failCall(c.function, c.code, c.nth);
    fake_nexell::unmappableAllocations(c.unmappable);
    // Declared outside the scope so that the log's length before and after the destructor can be
    // compared.
    size_t logged;
    {
      testing::internal::CaptureStderr();
      // Keeps the 4:3 shape: 800 x 600 or 640 x 480.
      VideoCapture cam(c.width, c.width * 3 / 4, false);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
      EXPECT_FALSE(cam.isOpened());
      EXPECT_FALSE(cam.grab());
      logged = fake_nexell::log().size();
      // Checked while the object still exists, which shows that init itself released everything
      // and did not leave it to the destructor.
      expectAllReleased();
    }
    const Log &log = fake_nexell::log();
    EXPECT_EQ(log.size(), logged) << "destruction after a failed set-up does nothing more";
    // A pipeline that never came up must not be shut down; in every other case it is shut down
    // exactly once.
    bool pipeline = std::string(c.function) != "v4l2_init";
    EXPECT_EQ(std::count(log.begin(), log.end(), "v4l2_exit()"), pipeline ? 1 : 0);
    // The stream start is logged only where it is itself the failing call, so no earlier failure
    // gets as far as starting the stream.
    EXPECT_EQ(std::count(log.begin(), log.end(), "v4l2_streamon(5)"),
              std::string(c.function) == "v4l2_streamon" ? 1 : 0);
  }
}

TEST_F(CamCapture, FailedDequeueIsAFailedGrab) {
  VideoCapture cam(true);
  ASSERT_TRUE(cam.isOpened());
  fake_nexell::failCall("v4l2_dqbuf", -5, 5); // the first after the warm-up
  cv::Mat image;
  EXPECT_FALSE(cam.read(image));
  // The failed grab left no buffer held, so there is nothing to deliver and the image stays empty.
  EXPECT_FALSE(cam.retrieve(image, 0));
  EXPECT_TRUE(image.empty());
  // One failed dequeue does not close the camera; the next read takes a frame as usual.
  EXPECT_TRUE(cam.read(image));
  EXPECT_EQ(image.data, reinterpret_cast<uchar *>(fake_nexell::lastDequeued()->virt[0]));
}

} // namespace
