// Run-time index checks: each program compiled with --assert=1 and with
// --assert=2 against the same program with --assert=0 in the same run
// (pairs "<job>/ours" and "<job>/ref"), all gcc -O2 -std=c99:
//   Loops1, Loops2:   the double loop of bench_e2e's HandC job (10^8 inner
//                     iterations; no array access, so nothing to check);
//   Smooth1, Smooth2: a 3-point smoothing over a 10,000-element vector,
//                     30,000 rounds;
//   Product1, Product2: a 4x4 matrix product in a loop of 10^7 rounds.
// Runs are the best of five. Before timing, every checked program must
// print what the unchecked one prints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchChild.h"
#include "bench/BenchFiles.h"
#include "bench/BenchPrograms.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;

using Bench::LoopsProgram;

const char *const SmoothProgram = "n = 0;\nfor k = 1:1\n  n = n + 10000;\nend\n"
                                  "x = zeros(1, 10000);\n"
                                  "for i = 1:10000\n  x(i) = mod(i * 7, 13);\nend\n"
                                  "y = x;\nc = 0;\n"
                                  "for r = 1:30000\n"
                                  "  for i = 2:n - 1\n"
                                  "    y(i) = (x(i - 1) + x(i) + x(i + 1)) / 3;\n"
                                  "  end\n"
                                  "  c = c + y(5000);\n"
                                  "  x(5000) = y(4999) + 1;\n"
                                  "end\ndisp(c)\n";

const char *const ProductProgram =
    "s = 0;\nfor k = 1:2\n  s = s + 0.5;\nend\n"
    "A = [0.1 0.2 0.3 0.4; 0.25 0.25 0.25 0.25; 0.4 0.3 0.2 0.1; 0.5 0 0 0.5] * s;\n"
    "B = eye(4);\nc = 0;\n"
    "for r = 1:10000000\n  B = A * B;\n  c = c + B(1, 1);\nend\ndisp(c)\n";

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-assert";
  return dir;
}

using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

// dir/main.m compiled with --assert=level into dir/prog<level>; returns the
// program.
fs::path build(const fs::path &dir, int level) {
  const std::string l = std::to_string(level);
  const fs::path out = dir / ("o" + l), prog = dir / ("prog" + l);
  Bench::buildProgram(ZQV_CODEGEN, dir, "--assert=" + l, out, prog, dir / "prepare.log");
  shell(quote(prog) + " > " + quote(dir / ("out" + l + ".txt")));
  return prog;
}

struct SProgram {
  fs::path Level[3];
};

SProgram prepare(const char *name, const char *text) {
  const fs::path dir = workDir() / name;
  fs::create_directories(dir);
  write(dir / "main.m", text);
  SProgram p;
  for (int l = 0; l < 3; ++l)
    p.Level[l] = build(dir, l);
  const double ref = Bench::firstNumber(dir / "out0.txt");
  for (int l = 1; l < 3; ++l)
    if (!(Bench::firstNumber(dir / ("out" + std::to_string(l) + ".txt")) == ref))
      fail(std::string(name) + ": the checked program prints another result");
  return p;
}

struct SPrepared {
  SProgram Loops, Smooth, Product;
};

const SPrepared &prepared() {
  static const SPrepared p = [] {
    fs::remove_all(workDir());
    SPrepared s;
    s.Loops = prepare("loops", LoopsProgram);
    s.Smooth = prepare("smooth", SmoothProgram);
    s.Product = prepare("product", ProductProgram);
    return s;
  }();
  return p;
}

void time(benchmark::State &state, const fs::path &prog) {
  for (auto _ : state)
    state.SetIterationTime(Bench::BestWall({prog.string()}, Runs));
}

void Loops1_ours(benchmark::State &s) { time(s, prepared().Loops.Level[1]); }
void Loops2_ours(benchmark::State &s) { time(s, prepared().Loops.Level[2]); }
void Loops_ref(benchmark::State &s) { time(s, prepared().Loops.Level[0]); }
void Smooth1_ours(benchmark::State &s) { time(s, prepared().Smooth.Level[1]); }
void Smooth2_ours(benchmark::State &s) { time(s, prepared().Smooth.Level[2]); }
void Smooth_ref(benchmark::State &s) { time(s, prepared().Smooth.Level[0]); }
void Product1_ours(benchmark::State &s) { time(s, prepared().Product.Level[1]); }
void Product2_ours(benchmark::State &s) { time(s, prepared().Product.Level[2]); }
void Product_ref(benchmark::State &s) { time(s, prepared().Product.Level[0]); }

} // namespace

#define ASSERT_BENCH(fn, name)                                                                     \
  BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
ASSERT_BENCH(Loops1_ours, "Loops1/ours");
ASSERT_BENCH(Loops_ref, "Loops1/ref");
ASSERT_BENCH(Loops2_ours, "Loops2/ours");
ASSERT_BENCH(Loops_ref, "Loops2/ref");
ASSERT_BENCH(Smooth1_ours, "Smooth1/ours");
ASSERT_BENCH(Smooth_ref, "Smooth1/ref");
ASSERT_BENCH(Smooth2_ours, "Smooth2/ours");
ASSERT_BENCH(Smooth_ref, "Smooth2/ref");
ASSERT_BENCH(Product1_ours, "Product1/ours");
ASSERT_BENCH(Product_ref, "Product1/ref");
ASSERT_BENCH(Product2_ours, "Product2/ours");
ASSERT_BENCH(Product_ref, "Product2/ref");

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
