/* mmap with anonymous pages and mprotect. */
#define _DEFAULT_SOURCE

#include "board/tests/YuvCheck.h"

#include "board/yuvneon.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define GUARD 0xA5

static int clamp8(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

/* Fixed point with 6 fraction bits; the 32 is half of 64 and rounds to nearest. For Y 235, U 128,
   V 128, red is 17390 + 13056 - 14240 + 32 = 16238, and 16238 / 64 gives 253. */
void yuv_reference_pixel(int y, int u, int v, uint8_t out[4]) {
  /* A negative sum clamps to 0 whatever its shift would give. */
  int r = 74 * y + 102 * v - 14240 + 32;
  int g = 74 * y - 25 * u - 52 * v + 8672 + 32;
  int b = 74 * y + 129 * u - 17696 + 32;
  out[0] = (uint8_t)clamp8(b < 0 ? -1 : b / 64);
  out[1] = (uint8_t)clamp8(g < 0 ? -1 : g / 64);
  out[2] = (uint8_t)clamp8(r < 0 ? -1 : r / 64);
  out[3] = 255;
}

/* A buffer of `size` bytes that ends where an inaccessible page begins. */
typedef struct {
  uint8_t *base;
  size_t mapped;
  uint8_t *data;
} guarded;

/* Rounds the size up to whole pages, adds one page without access and places the data against it.
   With 4096-byte pages, 5000 bytes give a body of 8192 and data at offset 3192, so byte 5000
   faults. Returns -1 if the mapping fails. */
static int guarded_alloc(guarded *g, size_t size) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  size_t body = (size + page - 1) / page * page;
  g->mapped = body + page;
  g->base =
      (uint8_t *)mmap(NULL, g->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (g->base == MAP_FAILED)
    return -1;
  mprotect(g->base + body, page, PROT_NONE);
  g->data = g->base + body - size;
  /* Covers the body only, since the last page can no longer be written. Bytes that nobody writes
     later keep this value. */
  memset(g->base, GUARD, body);
  return 0;
}

static void guarded_free(guarded *g) { munmap(g->base, g->mapped); }

/* A xorshift step, repeatable for a given state. Zero would map to zero for ever, so the state
   must start nonzero. */
static unsigned next_random(unsigned *state) {
  unsigned x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return *state = x;
}

/* Plane of `rows` rows of `len` bytes at `stride`, random samples; the
   padding keeps the guard value. */
static int fill_plane(guarded *g, int rows, int len, int stride, unsigned *state) {
  int r, x;
  /* The last row carries no padding, so its last sample lies right before the inaccessible page: 3
     rows of 16 at stride 19 take 2 * 19 + 16 = 54 bytes. At least one row is needed. */
  if (guarded_alloc(g, (size_t)(rows - 1) * stride + len) != 0)
    return -1;
  for (r = 0; r < rows; ++r)
    for (x = 0; x < len; ++x)
      g->data[(size_t)r * stride + x] = (uint8_t)next_random(state);
  return 0;
}

/* Needs a width of 16 or more and a height of at least 1; a narrower frame is left unwritten and
   would count as wrong throughout. The result can exceed 10, as only the printing stops there, and
   it is 1 if the planes cannot be mapped. */
int yuv_check_frame(int is420, int width, int height, unsigned seed) {
  /* Halves round up so that an odd last column or row has its own chroma: 17 x 3 in 4:2:0 gives
     planes of 9 x 2. */
  int cw = (width + 1) / 2, ch = is420 ? (height + 1) / 2 : height;
  /* Strides with padding, so guard bytes sit between the rows. */
  int ys = width + 3, uvs = cw + 5, ds = 4 * width + 12;
  /* The added 1 keeps seed 0 from giving the generator a zero state. */
  unsigned state = seed * 2654435761u + 1;
  guarded y, u, v, d;
  int r, x, errors = 0;
  if (fill_plane(&y, height, width, ys, &state) || fill_plane(&u, ch, cw, uvs, &state) ||
      fill_plane(&v, ch, cw, uvs, &state) ||
      guarded_alloc(&d, (size_t)(height - 1) * ds + 4 * width)) {
    puts("cannot map test planes");
    return 1;
  }
  if (is420)
    yuv420_2_rgb8888_neon(d.data, y.data, u.data, v.data, width, height, ys, uvs, ds);
  else
    yuv422_2_rgb8888_neon(d.data, y.data, u.data, v.data, width, height, ys, uvs, ds);
  /* The row in which the tenth error falls is still finished, then the comparison ends. */
  for (r = 0; r < height && errors < 10; ++r) {
    int cr = is420 ? r / 2 : r;
    for (x = 0; x < width; ++x) {
      uint8_t want[4];
      const uint8_t *got = d.data + (size_t)r * ds + 4 * x;
      yuv_reference_pixel(y.data[(size_t)r * ys + x], u.data[(size_t)cr * uvs + x / 2],
                          v.data[(size_t)cr * uvs + x / 2], want);
      if (memcmp(got, want, 4) != 0 && errors++ < 10)
        printf("%s %dx%d seed %u: pixel (%d, %d) is %d %d %d %d, want %d %d %d %d\n",
               is420 ? "4:2:0" : "4:2:2", width, height, seed, x, r, got[0], got[1], got[2], got[3],
               want[0], want[1], want[2], want[3]);
    }
    /* The last row is left out because its padding does not exist: the next byte is on the
       inaccessible page. */
    if (r + 1 < height)
      for (x = 4 * width; x < ds; ++x)
        if (d.data[(size_t)r * ds + x] != GUARD && errors++ < 10)
          printf("%dx%d: guard byte %d after row %d written\n", width, height, x - 4 * width, r);
  }
  guarded_free(&y);
  guarded_free(&u);
  guarded_free(&v);
  guarded_free(&d);
  return errors;
}

/* Holds both the conversion and the reference to the table, so a shared error in the two would
   still show. */
int yuv_check_known_values(void) {
  /* Y, U, V and the expected B, G, R. */
  static const int cases[][6] = {
      {16, 128, 128, 0, 0, 0},        {235, 128, 128, 253, 253, 253},
      {255, 128, 128, 255, 255, 255}, {255, 255, 128, 255, 227, 255},
      {0, 0, 0, 0, 136, 0},           {0, 255, 255, 237, 0, 184},
  };
  int errors = 0;
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    /* One row of 16 pixels, the narrowest that gets converted, filled with a single colour. */
    uint8_t y[16], u[8], v[8], d[64], ref[4];
    int x;
    memset(y, cases[i][0], sizeof y);
    memset(u, cases[i][1], sizeof u);
    memset(v, cases[i][2], sizeof v);
    yuv422_2_rgb8888_neon(d, y, u, v, 16, 1, 16, 8, 64);
    yuv_reference_pixel(cases[i][0], cases[i][1], cases[i][2], ref);
    for (x = 0; x < 16; ++x) {
      const uint8_t *p = d + 4 * x;
      if (p[0] != cases[i][3] || p[1] != cases[i][4] || p[2] != cases[i][5] || p[3] != 255 ||
          memcmp(p, ref, 4) != 0) {
        printf("Y %d U %d V %d: pixel %d is %d %d %d %d, want %d %d %d 255\n", cases[i][0],
               cases[i][1], cases[i][2], x, p[0], p[1], p[2], p[3], cases[i][3], cases[i][4],
               cases[i][5]);
        ++errors;
        /* One wrong pixel settles the case, so a case adds at most 1 to the result. */
        break;
      }
    }
  }
  return errors;
}

/* Runs 53 frames per layout, each with its own seed from 1 to 106, so a printed seed and size are
   enough to repeat a failing frame. */
int yuv_check_sizes(void) {
  /* Sizes around multiples of 16 exercise the short first chunk: 18 starts with a step of 2, 32
     with a full 16, and 33 adds a lone last pixel. */
  static const int widths[] = {16, 17, 18, 24, 31, 32, 33, 46, 100, 641};
  static const int heights[] = {1, 2, 3, 4, 7};
  int errors = 0, is420;
  unsigned seed = 1;
  size_t w, h;
  for (is420 = 0; is420 < 2; ++is420) {
    for (w = 0; w < sizeof widths / sizeof widths[0]; ++w)
      for (h = 0; h < sizeof heights / sizeof heights[0]; ++h)
        errors += yuv_check_frame(is420, widths[w], heights[h], seed++);
    /* The camera's frame size, a few frames each. */
    for (w = 0; w < 3; ++w)
      errors += yuv_check_frame(is420, 800, 600, seed++);
  }
  return errors;
}

int yuv_check_narrow(void) {
  int errors = 0, width, is420;
  for (is420 = 0; is420 < 2; ++is420)
    for (width = 0; width < 16; ++width) {
      uint8_t y[64], u[32], v[32], d[256];
      size_t i;
      memset(y, 200, sizeof y);
      memset(u, 50, sizeof u);
      memset(v, 60, sizeof v);
      /* The buffer is larger than the two rows of 64 bytes, so stray writes behind them show too.
         A converted pixel ends in 255, which differs from the guard value. */
      memset(d, GUARD, sizeof d);
      if (is420)
        yuv420_2_rgb8888_neon(d, y, u, v, width, 2, 16, 8, 64);
      else
        yuv422_2_rgb8888_neon(d, y, u, v, width, 2, 16, 8, 64);
      for (i = 0; i < sizeof d; ++i)
        if (d[i] != GUARD) {
          printf("width %d wrote byte %d\n", width, (int)i);
          ++errors;
          break;
        }
    }
  return errors;
}

/* With the same luma in all rows, a difference between output rows can come only from chroma. The
   samples stay within a byte: u reaches 40 + 120 + 15 = 175 and v falls to 200 - 100 - 15 = 85. */
int yuv_check_shared_chroma(void) {
  /* Equal luma rows, chroma rows that differ: rows 2k and 2k+1 agree with
     each other and differ from rows 2k+2 and 2k+3. */
  enum { W = 32, H = 6 };
  uint8_t y[H * W], u[H / 2 * W / 2], v[H / 2 * W / 2], d[H * 4 * W];
  int r, x, errors = 0;
  for (r = 0; r < H; ++r)
    for (x = 0; x < W; ++x)
      y[r * W + x] = (uint8_t)(60 + 5 * x);
  for (r = 0; r < H / 2; ++r)
    for (x = 0; x < W / 2; ++x) {
      u[r * W / 2 + x] = (uint8_t)(40 + 60 * r + x);
      v[r * W / 2 + x] = (uint8_t)(200 - 50 * r - x);
    }
  yuv420_2_rgb8888_neon(d, y, u, v, W, H, W, W / 2, 4 * W);
  for (r = 0; r < H; r += 2) {
    if (memcmp(d + r * 4 * W, d + (r + 1) * 4 * W, 4 * W) != 0) {
      printf("4:2:0 rows %d and %d differ\n", r, r + 1);
      ++errors;
    }
    /* The last pair, r = 4, has no pair after it to compare with. */
    if (r + 2 < H && memcmp(d + r * 4 * W, d + (r + 2) * 4 * W, 4 * W) == 0) {
      printf("4:2:0 rows %d and %d share chroma\n", r, r + 2);
      ++errors;
    }
  }
  return errors;
}
