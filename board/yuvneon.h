/* Planar YUV (4:2:2 and 4:2:0) to 32-bit pixels B, G, R, 255, with NEON. */
#ifndef ZQV_BOARD_YUVNEON_H
#define ZQV_BOARD_YUVNEON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One chroma row per luma row. Widths below 16 write nothing. */
void yuv422_2_rgb8888_neon(uint8_t *dst, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                           int width, int height, int yStride, int uvStride, int dstStride);

/* One chroma row per two luma rows. */
void yuv420_2_rgb8888_neon(uint8_t *dst, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                           int width, int height, int yStride, int uvStride, int dstStride);

#ifdef __cplusplus
}
#endif

#endif
