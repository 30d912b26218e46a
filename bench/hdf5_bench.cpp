// Converts a 200 MB double matrix from .zqvdat to Scilab SOD and back with
// the zqv-hdf5 program, each run beside a cp of the same .zqvdat file: the
// counter "x_cp" is the conversion time over the cp time of the same round.
#include "zqv_codegen_fileio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const std::string kDir = [] {
  const char *t = std::getenv("TMPDIR");
  return std::string(t ? t : "/tmp") + "/zqv_bench_hdf5_" + std::to_string(getpid());
}();
const std::string kZqv = kDir + "/m.zqvdat";
const std::string kSod = kDir + "/m.sod";

// Runs a program with optional stdin/stdout files; returns seconds taken.
double run(std::vector<std::string> argv, const std::string &in = "", const std::string &out = "") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!in.empty())
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> args;
  for (auto &a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0)
    waitpid(pid, &status, 0);
  auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (status != 0) {
    std::fprintf(stderr, "command failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

void prepare() {
  static bool done = false;
  if (done)
    return;
  done = true;
  run({"mkdir", "-p", kDir});
  // 5000 x 5000 doubles: 200 MB of data.
  ZQV_uint64 size[2] = {5000, 5000};
  std::vector<double> m(size[0] * size[1]);
  for (std::size_t i = 0; i < m.size(); ++i)
    m[i] = double(i) * 0.5;
  FILE *fp = std::fopen(kZqv.c_str(), "wb");
  ZQV_save_fp(fp, 0x0800, 2, size, size, m.data());
  std::fclose(fp);
  run({ZQV_HDF5_EXE, "scilab-save", kSod, "/m"}, kZqv);
}

// Times one conversion against a plain copy of the same file in each round.
void benchConversion(benchmark::State &state, const std::vector<std::string> &argv,
                     const std::string &in = "", const std::string &out = "") {
  prepare();
  double conv = 0, cp = 0;
  for (auto _ : state) {
    cp += run({"cp", kZqv, kDir + "/copy.zqvdat"});
    double t = run(argv, in, out);
    conv += t;
    state.SetIterationTime(t);
  }
  state.counters["x_cp"] = conv / cp;
  state.SetBytesProcessed(int64_t(state.iterations()) * 200000000);
}

void BM_ZqvdatToSod(benchmark::State &state) {
  benchConversion(state, {ZQV_HDF5_EXE, "scilab-save", kDir + "/out.sod", "/m"}, kZqv);
}

void BM_SodToZqvdat(benchmark::State &state) {
  benchConversion(state, {ZQV_HDF5_EXE, "read", kSod, "/m", "double"}, "", kDir + "/out.zqvdat");
}

BENCHMARK(BM_ZqvdatToSod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SodToZqvdat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  run({"rm", "-rf", kDir});
  return 0;
}
