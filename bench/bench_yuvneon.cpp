// Converting an 800 x 600 camera frame (planar 4:2:2 and 4:2:0) to B, G, R,
// 255 pixels, against a plain scalar loop of the same fixed-point formula
// in the same run. On the host the NEON code runs through SIMDe.
#include "board/yuvneon.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const int W = 800, H = 600;

// The chroma planes are sized for 4:2:2, 400 x 600 bytes each. scalarConvert reads only their
// first 300 rows for 4:2:0.
struct SFrame {
  std::vector<uint8_t> y, u, v, out;
  SFrame() : y(W * H), u(W / 2 * H), v(W / 2 * H), out(4 * W * H) {
    // The fixed seed gives every SFrame the same bytes, so both sides of a pair convert identical
    // input. The comma expression first advances s, then yields its top byte, since the low bits
    // of such a generator repeat quickly.
    uint32_t s = 12345;
    auto next = [&] { return s = s * 1664525u + 1013904223u, uint8_t(s >> 24); };
    for (auto *p : {&y, &u, &v})
      for (auto &b : *p)
        b = next();
  }
};

inline uint8_t clamp8(int x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); }

// The reference: one pixel at a time.
void scalarConvert(SFrame &f, bool is420) {
  for (int r = 0; r < H; ++r) {
    const uint8_t *y = &f.y[r * W];
    // In 4:2:0 two luma rows share one chroma row: rows 4 and 5 both use row 2, which starts at
    // byte 800.
    int cr = is420 ? r / 2 : r;
    const uint8_t *u = &f.u[cr * W / 2], *v = &f.v[cr * W / 2];
    uint8_t *d = &f.out[4 * W * r];
    for (int x = 0; x < W; ++x) {
      // Coefficients are scaled by 64, and 32 is added to round before the shift. The constants
      // fold in the offsets of 16 for luma and 128 for chroma: 17696 = 74 * 16 + 129 * 128. So y =
      // 16, u = v = 128 gives 0, while y = u = 255 gives 532 for blue, which clamp8 cuts to 255.
      int yy = 74 * y[x], uu = u[x / 2], vv = v[x / 2];
      d[4 * x] = clamp8((yy + 129 * uu - 17696 + 32) >> 6);
      d[4 * x + 1] = clamp8((yy - 25 * uu - 52 * vv + 8672 + 32) >> 6);
      d[4 * x + 2] = clamp8((yy + 102 * vv - 14240 + 32) >> 6);
      d[4 * x + 3] = 255;
    }
  }
}

void Yuv422_ours(benchmark::State &state) {
  SFrame f;
  for (auto _ : state) {
    yuv422_2_rgb8888_neon(f.out.data(), f.y.data(), f.u.data(), f.v.data(), W, H, W, W / 2, 4 * W);
    benchmark::DoNotOptimize(f.out.data());
    // Makes the compiler treat the written pixels as observed, so it cannot drop the stores.
    benchmark::ClobberMemory();
  }
}
void Yuv422_ref(benchmark::State &state) {
  SFrame f;
  for (auto _ : state) {
    scalarConvert(f, false);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
}
void Yuv420_ours(benchmark::State &state) {
  SFrame f;
  for (auto _ : state) {
    yuv420_2_rgb8888_neon(f.out.data(), f.y.data(), f.u.data(), f.v.data(), W, H, W, W / 2, 4 * W);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
}
void Yuv420_ref(benchmark::State &state) {
  SFrame f;
  for (auto _ : state) {
    scalarConvert(f, true);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Yuv422_ours)->Name("Yuv422/ours");
BENCHMARK(Yuv422_ref)->Name("Yuv422/ref");
BENCHMARK(Yuv420_ours)->Name("Yuv420/ours");
BENCHMARK(Yuv420_ref)->Name("Yuv420/ref");

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
