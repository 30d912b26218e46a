/* BT.601 video-range YUV to B, G, R, 255 in 6-bit fixed point, 16 pixels per
   step. On ARM this is NEON itself; elsewhere SIMDe supplies the same
   intrinsics, so the host tests run the code that the board runs. */
#include "board/yuvneon.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

/* Chroma biases of red, green and blue, and a pad. */
static const int16_t coefficients[4] = {-14240, 8672, -17696, 0};

/* The chroma terms of eight pixel pairs. */
typedef struct {
  int16x8_t r, g, b;
} chroma_terms;

static chroma_terms chroma(const uint8_t *u, const uint8_t *v) {
  chroma_terms t;
  uint8x8_t cu = vld1_u8(u), cv = vld1_u8(v);
  /* Unsigned products, additions modulo 2^16: the true values fit 16 bits. */
  uint16x8_t r = vmlal_u8(vdupq_n_u16((uint16_t)coefficients[0]), cv, vdup_n_u8(102));
  uint16x8_t g = vmlal_u8(vmull_u8(cu, vdup_n_u8(25)), cv, vdup_n_u8(52));
  uint16x8_t b = vmlal_u8(vdupq_n_u16((uint16_t)coefficients[2]), cu, vdup_n_u8(129));
  t.r = vreinterpretq_s16_u16(r);
  t.g = vreinterpretq_s16_u16(vsubq_u16(vdupq_n_u16((uint16_t)coefficients[1]), g));
  t.b = vreinterpretq_s16_u16(b);
  return t;
}

/* Luma term plus chroma term, saturated; rounding shift by 6 into 0..255. */
static uint8x8_t channel(int16x8_t luma, int16x8_t term) {
  return vqrshrun_n_s16(vqaddq_s16(luma, term), 6);
}

/* Sixteen pixels from 16 luma samples at y and the chroma terms of their
   eight pairs, written at dst. */
static void pixels16(uint8_t *dst, const uint8_t *y, const chroma_terms *t) {
  uint8x8x2_t luma = vld2_u8(y); /* even and odd pixels */
  int16x8_t even = vreinterpretq_s16_u16(vmull_u8(luma.val[0], vdup_n_u8(74)));
  int16x8_t odd = vreinterpretq_s16_u16(vmull_u8(luma.val[1], vdup_n_u8(74)));
  uint8x8x2_t b = vzip_u8(channel(even, t->b), channel(odd, t->b));
  uint8x8x2_t g = vzip_u8(channel(even, t->g), channel(odd, t->g));
  uint8x8x2_t r = vzip_u8(channel(even, t->r), channel(odd, t->r));
  uint8x8x4_t out;
  out.val[3] = vdup_n_u8(255);
  out.val[0] = b.val[0];
  out.val[1] = g.val[0];
  out.val[2] = r.val[0];
  vst4_u8(dst, out);
  out.val[0] = b.val[1];
  out.val[1] = g.val[1];
  out.val[2] = r.val[1];
  vst4_u8(dst + 32, out);
}

/* The single last pixel of an odd width, from chroma pair k = x / 2. */
static void last_pixel(uint8_t *dst, const uint8_t *y, const uint8_t *u, const uint8_t *v) {
  uint8_t yy[16] = {0}, uu[8] = {0}, vv[8] = {0}, out[64];
  chroma_terms t;
  int i;
  yy[0] = *y;
  uu[0] = *u;
  vv[0] = *v;
  t = chroma(uu, vv);
  pixels16(out, yy, &t);
  for (i = 0; i < 4; ++i)
    dst[i] = out[i];
}

/* Converts one row, or two luma rows over one chroma row (y1, d1 not null).
   The first chunk covers width mod 16 pixels (16 if none remain) and later
   chunks recompute its surplus; every chunk reads 16 luma and 8 chroma
   samples, so an even width never reads past the row. An odd width converts
   its even part so and its last pixel alone, with its own chroma pair. */
static void convert_rows(uint8_t *d0, uint8_t *d1, const uint8_t *y0, const uint8_t *y1,
                         const uint8_t *u, const uint8_t *v, int width) {
  int even = width & ~1;
  int step = even % 16 ? even % 16 : 16;
  int x = 0;
  if (even < 16)
    return;
  while (x < even) {
    chroma_terms t = chroma(u + x / 2, v + x / 2);
    __builtin_prefetch(y0 + x + 64);
    __builtin_prefetch(u + x / 2 + 32);
    __builtin_prefetch(v + x / 2 + 32);
    pixels16(d0 + 4 * x, y0 + x, &t);
    if (y1)
      pixels16(d1 + 4 * x, y1 + x, &t);
    x += step;
    step = 16;
  }
  if (width & 1) {
    last_pixel(d0 + 4 * even, y0 + even, u + even / 2, v + even / 2);
    if (y1)
      last_pixel(d1 + 4 * even, y1 + even, u + even / 2, v + even / 2);
  }
}

void yuv422_2_rgb8888_neon(uint8_t *dst, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                           int width, int height, int yStride, int uvStride, int dstStride) {
  int row;
  if (width < 16)
    return;
  for (row = 0; row < height; ++row) {
    convert_rows(dst, 0, y, 0, u, v, width);
    dst += dstStride;
    y += yStride;
    u += uvStride;
    v += uvStride;
  }
}

void yuv420_2_rgb8888_neon(uint8_t *dst, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                           int width, int height, int yStride, int uvStride, int dstStride) {
  if (width < 16)
    return;
  for (; height >= 2; height -= 2) {
    convert_rows(dst, dst + dstStride, y, y + yStride, u, v, width);
    dst += 2 * dstStride;
    y += 2 * yStride;
    u += uvStride;
    v += uvStride;
  }
  /* An odd last row has its own chroma row and no partner. */
  if (height == 1)
    convert_rows(dst, 0, y, 0, u, v, width);
}
