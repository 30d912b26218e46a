// Global variables through the whole compiler: zqv-codegen on a script of
// model shape, 2,000 "global a<n>" lines and 2,000 assignments
// "a<n> = a<n-1> + 1;", against the same script without the global lines
// (pair "Globals/ours", "Globals/ref"); goal at most 1.5. Each side is the
// best of three runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchChild.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Vars = 2000;
constexpr int Runs = 3;

fs::path prepare(const std::string &name, bool globals) {
  const fs::path dir = fs::temp_directory_path() / "zqv-bench-globals" / name;
  fs::create_directories(dir);
  std::ofstream f(dir / "main.m");
  if (globals)
    for (int i = 0; i < Vars; ++i)
      f << "global a" << i << "\n";
  f << "a0 = 1;\n";
  for (int i = 1; i < Vars; ++i)
    f << "a" << i << " = a" << i - 1 << " + 1;\n";
  f << "disp(a" << Vars - 1 << ")\n";
  if (!f) {
    std::fprintf(stderr, "bench_globals: cannot write %s\n", dir.c_str());
    std::exit(1);
  }
  return dir;
}

double best(const fs::path &dir) {
  double bestWall = 0;
  for (int i = 0; i < Runs; ++i) {
    double wall = 0, cpu = 0;
    Bench::RunChild({ZQV_CODEGEN, "--outdir", (dir / "o").string(), (dir / "main.m").string()},
                    wall, cpu);
    bestWall = i == 0 ? wall : std::min(bestWall, wall);
  }
  return bestWall;
}

void Globals_ours(benchmark::State &state) {
  const fs::path dir = prepare("globals", true);
  for (auto _ : state)
    state.SetIterationTime(best(dir));
}

void Globals_ref(benchmark::State &state) {
  const fs::path dir = prepare("locals", false);
  for (auto _ : state)
    state.SetIterationTime(best(dir));
}

} // namespace

BENCHMARK(Globals_ours)
    ->Name("Globals/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Globals_ref)
    ->Name("Globals/ref")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
