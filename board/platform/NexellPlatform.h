/* The board platform's camera pipeline (V4L2 sensor and clipper devices)
   and its ion memory allocator, as the camera class uses them. The board's
   build links the platform library; the host tests link a stand-in. */
#ifndef ZQV_BOARD_NEXELLPLATFORM_H
#define ZQV_BOARD_NEXELLPLATFORM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One capture buffer: up to three planes, each an ion allocation. */
struct nxp_vid_buffer {
  int plane_num;
  int fds[3];
  char *virt[3];
  unsigned long phys[3];
  int sizes[3];
};

/* The platform lays the record out in 52 bytes on its 32-bit core. */
typedef char
    nxp_vid_buffer_layout_check[(sizeof(void *) != 4 || sizeof(struct nxp_vid_buffer) == 52) ? 1
                                                                                             : -1];

/* Pipeline devices. */
enum nxp_v4l2_id { nxp_v4l2_sensor0 = 0, nxp_v4l2_sensor1 = 1, nxp_v4l2_clipper0 = 5 };

/* Which parts of the pipeline v4l2_init sets up. */
struct V4l2UsageScheme {
  int useClipper0;
  int useClipper1;
  int useDecimator0;
  int useDecimator1;
  int useMlc0Video;
  int useMlc1Video;
};

int v4l2_init(const struct V4l2UsageScheme *scheme);
void v4l2_exit(void);
int v4l2_set_format(int id, int width, int height, int format);
int v4l2_set_crop_with_pad(int id, int pad, int left, int top, int width, int height);
int v4l2_set_ctrl(int id, int ctrl_id, int value);
int v4l2_reqbuf(int id, int count);
int v4l2_qbuf(int id, int plane_num, int index, struct nxp_vid_buffer *buf, int sync_fd,
              int *release_fd);
/* Waits for a filled buffer; stores its index. Negative on failure. */
int v4l2_dqbuf(int id, int plane_num, int *index, int *release_fd);
int v4l2_streamon(int id);

/* A handle of the ion device, negative on failure (errno says why). */
int ion_open(void);
int ion_alloc_fd(int ion_fd, size_t len, size_t align, unsigned int heap_mask, unsigned int flags,
                 int *handle_fd);
int ion_get_phys(int ion_fd, int buf_fd, unsigned long *phys);

#ifdef __cplusplus
}
#endif

#endif
