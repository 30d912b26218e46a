// A loop nest marked with zqv_opencl, run as an OpenCL kernel on the device
// the loader finds (PoCL on the CPU), against the same program without the
// mark, whose nest stays C loops; both gcc -O2 -std=c99, best of five runs
// after a warm-up run (which also fills the device's kernel cache), each
// program run once per timing. The nest covers 2,000 x 2,000 elements with
// 100 multiply-adds each; the whole program is timed, the device's set-up
// and the kernel build from the cache included. Goal: at most 0.8.
// Before timing, the two programs' outputs are compared; a difference ends
// the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchChild.h"
#include "bench/BenchFiles.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;
constexpr double Goal = 0.8;

// s is loop-carried, so that nothing folds; the sum reads every element.
std::string program(bool marked) {
  return std::string("s = 0; for k = 1:2, s = s + 0.5; end\n"
                     "A = zeros(2000, 2000);\n") +
         (marked ? "zqv_opencl();\n" : "") +
         "for j = 1:2000\n"
         "  for i = 1:2000\n"
         "    x = (i + j) * 0.0002;\n"
         "    y = s;\n"
         "    for r = 1:100\n"
         "      y = y * x + 0.5;\n"
         "    end\n"
         "    A(i, j) = y;\n"
         "  end\n"
         "end\n"
         "disp(sum(A(:)))\n";
}

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-opencl";
  return dir;
}

using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

const std::string gcc = "gcc -O2 -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused ";

// Builds the program of one side in dir/o; it runs in that folder, where its
// kernel file is.
void prepare(const fs::path &dir, bool marked) {
  fs::create_directories(dir);
  write(dir / "main.m", program(marked));
  const std::string log = quote(dir / "prepare.log");
  shell(quote(ZQV_CODEGEN) + " --outdir " + quote(dir / "o") + " " + quote(dir / "main.m") + " > " +
        log + " 2>&1");
  if (marked && !fs::exists(dir / "o" / "main_main_cl0.gen.cl"))
    fail("the marked nest did not become a kernel");
  shell(gcc + "-o " + quote(dir / "o" / "prog") + " " + quote(dir / "o") + "/*.c " +
        (marked ? "-lOpenCL " : "") + "-lm >> " + log + " 2>&1");
  shell("cd " + quote(dir / "o") + " && ./prog > ../out.txt");
}

const fs::path &prepared() {
  static const fs::path dir = [] {
    fs::remove_all(workDir());
    prepare(workDir() / "ours", true);
    prepare(workDir() / "ref", false);
    const double ours = Bench::firstNumber(workDir() / "ours" / "out.txt");
    const double ref = Bench::firstNumber(workDir() / "ref" / "out.txt");
    if (!(std::abs(ours - ref) <= std::abs(ref) * 1e-5))
      fail("the kernel's result differs from the C loops'");
    return workDir();
  }();
  return dir;
}

void run(benchmark::State &state, const char *side) {
  const fs::path dir = prepared() / side / "o";
  const std::vector<std::string> args = {"/bin/sh", "-c", "cd " + quote(dir) + " && exec ./prog"};
  double wall = 0, cpu = 0;
  Bench::RunChild(args, wall, cpu);
  for (auto _ : state)
    state.SetIterationTime(Bench::BestWall(args, Runs));
}

class CGoalReporter : public Bench::CRatioReporter {
public:
  void Finalize() override {
    CRatioReporter::Finalize();
    std::printf("goal: at most %.2f\n", Goal);
  }
};

} // namespace

int main(int argc, char **argv) {
  prepared();
  for (const char *side : {"ours", "ref"})
    benchmark::RegisterBenchmark((std::string("Nest/") + side).c_str(),
                                 [side](benchmark::State &s) { run(s, side); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  CGoalReporter reporter;
  return Bench::RunBenchmarks(argc, argv, reporter);
}
