// Profiling builds: bench_e2e's loop-heavy double loop compiled with
// --profile-instrument (block counters) and with --profilecache 1 (every
// element access through the cache simulator), each against the plain
// build of the same program in the same run (pairs "<job>/ours" and
// "<job>/ref"), all gcc -O2 -std=c99:
//   Counters: the double loop (10^8 inner iterations, its body and both
//             branches counted);
//   Cache:    the same double loop; it reads no array, so only the size
//             bookkeeping of its scalars goes through the simulator;
//   CacheSmooth: a 3-point smoothing over a 10,000-element vector, 3,000
//             rounds, four element accesses per point.
// Runs are the best of five. Before timing, every profiling build must print
// what the plain one prints.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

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
                                  "for r = 1:3000\n"
                                  "  for i = 2:n - 1\n"
                                  "    y(i) = (x(i - 1) + x(i) + x(i + 1)) / 3;\n"
                                  "  end\n"
                                  "  c = c + y(5000);\n"
                                  "  x(5000) = y(4999) + 1;\n"
                                  "end\ndisp(c)\n";

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-profile";
  return dir;
}

using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

// dir/main.m compiled with the options into dir/prog-<tag>, run once in dir
// (the counter and cache files land there); returns the program.
fs::path build(const fs::path &dir, const std::string &tag, const std::string &options) {
  const fs::path out = dir / ("o-" + tag), prog = dir / ("prog-" + tag);
  Bench::buildProgram(ZQV_CODEGEN, dir, options, out, prog, dir / "prepare.log");
  shell("cd " + quote(dir) + " && " + quote(prog) + " > " + quote(dir / ("out-" + tag + ".txt")));
  return prog;
}

struct SProgram {
  fs::path Plain, Counters, Cache;
};

SProgram prepare(const char *name, const char *text) {
  const fs::path dir = workDir() / name;
  fs::create_directories(dir);
  write(dir / "main.m", text);
  SProgram p;
  p.Plain = build(dir, "plain", "");
  p.Counters = build(dir, "counters", "--profile-instrument=" + (dir / "p.bin").string());
  p.Cache = build(dir, "cache", "--profilecache=1");
  const double ref = Bench::firstNumber(dir / "out-plain.txt");
  for (const char *tag : {"counters", "cache"})
    if (!(Bench::firstNumber(dir / ("out-" + std::string(tag) + ".txt")) == ref))
      fail(std::string(name) + ": the " + tag + " build prints another result");
  return p;
}

struct SPrepared {
  SProgram Loops, Smooth;
};

const SPrepared &prepared() {
  static const SPrepared p = [] {
    fs::remove_all(workDir());
    SPrepared s;
    s.Loops = prepare("loops", LoopsProgram);
    s.Smooth = prepare("smooth", SmoothProgram);
    return s;
  }();
  return p;
}

// The programs run in their folder, where the cache builds write their
// profile.
void time(benchmark::State &state, const fs::path &prog) {
  fs::current_path(prog.parent_path());
  for (auto _ : state)
    state.SetIterationTime(Bench::BestWall({prog.string()}, Runs));
}

void Counters_ours(benchmark::State &s) { time(s, prepared().Loops.Counters); }
void Cache_ours(benchmark::State &s) { time(s, prepared().Loops.Cache); }
void Loops_ref(benchmark::State &s) { time(s, prepared().Loops.Plain); }
void CacheSmooth_ours(benchmark::State &s) { time(s, prepared().Smooth.Cache); }
void Smooth_ref(benchmark::State &s) { time(s, prepared().Smooth.Plain); }

} // namespace

#define PROFILE_BENCH(fn, name)                                                                    \
  BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
PROFILE_BENCH(Counters_ours, "Counters/ours");
PROFILE_BENCH(Loops_ref, "Counters/ref");
PROFILE_BENCH(Cache_ours, "Cache/ours");
PROFILE_BENCH(Loops_ref, "Cache/ref");
PROFILE_BENCH(CacheSmooth_ours, "CacheSmooth/ours");
PROFILE_BENCH(Smooth_ref, "CacheSmooth/ref");

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
