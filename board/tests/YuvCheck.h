/* Checks of the YUV conversion against a plain C reference, shared by the
   host tests and the ARM driver run under qemu-arm. Planes and destination
   end at an inaccessible page, so a read or write past them faults; guard
   bytes fill the stride padding. Each check prints its mismatches and
   returns their number. */
#ifndef ZQV_BOARD_TESTS_YUVCHECK_H
#define ZQV_BOARD_TESTS_YUVCHECK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The reference pixel (B, G, R, 255) of one luma and chroma sample. */
void yuv_reference_pixel(int y, int u, int v, uint8_t out[4]);

/* Fixed samples: black, white levels, saturation. */
int yuv_check_known_values(void);
/* One random frame of the given layout (1: 4:2:0, 0: 4:2:2) and size. */
int yuv_check_frame(int is420, int width, int height, unsigned seed);
/* Every size of the edge list over several random frames, both layouts. */
int yuv_check_sizes(void);
/* Widths below 16 write nothing. */
int yuv_check_narrow(void);
/* 4:2:0: output rows 2k and 2k+1 take chroma row k. */
int yuv_check_shared_chroma(void);

#ifdef __cplusplus
}
#endif

#endif
