// Exporting the IR of a large real C file, against `opt-14 -passes=verify
// -disable-output` on the same file in the same run: reading the module is
// the floor, the export should stay within 3 times of it. Both run as child
// processes; times are wall clock and CPU (user + system).
//
// The C file is the first argument after the benchmark options, or
// $ZQV_PROF_BENCH_SOURCE; bench/README.md (bench_zqv_prof) says where to get one.
#include "bench/BenchChild.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_ir;

struct STimes {
  double wall = 0, cpu = 0;
  int runs = 0;
};
std::map<std::string, STimes> g_times;

void Measure(benchmark::State &state, const char *name, std::vector<std::string> args) {
  for (auto _ : state) {
    double wall, cpu;
    Bench::RunChild(args, wall, cpu);
    state.SetIterationTime(wall);
    STimes &t = g_times[name];
    t.wall += wall;
    t.cpu += cpu;
    ++t.runs;
  }
}

void BM_OptVerify(benchmark::State &state) {
  Measure(state, "opt", {"opt-14", "-passes=verify", "-disable-output", g_ir});
}

void BM_ZqvProf(benchmark::State &state) {
  Measure(state, "zqv-prof", {ZQV_PROF_EXE, g_ir, "-o", "/dev/null"});
}

} // namespace

BENCHMARK(BM_OptVerify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZqvProf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *source = argc > 1 ? argv[1] : std::getenv("ZQV_PROF_BENCH_SOURCE");
  if (!source || !*source) {
    std::fprintf(stderr,
                 "usage: %s [benchmark options] <large C file>\n"
                 "  (or set ZQV_PROF_BENCH_SOURCE; see bench/README.md)\n",
                 argv[0]);
    return 1;
  }
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zqv-prof-bench-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  g_ir = dir + "/input.ll";
  double wall, cpu;
  std::fprintf(stderr, "compiling %s with clang-14 -O2 -g ...\n", source);
  Bench::RunChild({"clang-14", "-O2", "-g", "-S", "-emit-llvm", "-w", source, "-o", g_ir}, wall,
                  cpu);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_ir.c_str());
  rmdir(dir.c_str());
  auto mean = [](const STimes &t, bool useWall) {
    return t.runs ? (useWall ? t.wall : t.cpu) / t.runs : 0.0;
  };
  const STimes &opt = g_times["opt"], &prof = g_times["zqv-prof"];
  if (opt.runs && prof.runs)
    std::printf("zqv-prof / opt-14 -passes=verify: wall %.2fx, cpu %.2fx (limit 3x)\n",
                mean(prof, true) / mean(opt, true), mean(prof, false) / mean(opt, false));
  return 0;
}
