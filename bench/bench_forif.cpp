// The for/if optimisation, each against a reference in the same run (pairs
// "<job>/ours" and "<job>/ref"):
//   ForIf:     the compiled loop over a 1x100,000 vector, 200 passes, whose
//              body tests the index against h, known only at run time
//              (default options: the loop is cut at h), against the same
//              work written by hand in C as two loops, both gcc -O2 -std=c99;
//   ForIfOff:  the default build against the same program compiled with
//              --optimize-forif=0 (the test stays in the loop).
// Runs are the best of five. Before timing, both compiled programs must
// print what the hand-written one prints.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchChild.h"
#include "bench/BenchFiles.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;

const char *const ForIfProgram = "s = 0; for k = 1:2, s = s + 0.5; end\n"
                                 "h = int32(s * 50000);\n"
                                 "x = zeros(1, 100000);\n"
                                 "for r = 1:200\n"
                                 "  for i = 1:100000\n"
                                 "    if i <= h\n"
                                 "      x(i) = x(i) + 1;\n"
                                 "    else\n"
                                 "      x(i) = x(i) * 0.5;\n"
                                 "    end\n"
                                 "  end\n"
                                 "end\n"
                                 "disp(sum(x))\n";

const char *const ForIfHand = "#include <stdio.h>\n\n"
                              "int main(void) {\n"
                              "  static double x[100000];\n"
                              "  volatile double one = 1.0;\n"
                              "  double s = 0;\n"
                              "  int r, i, h, k;\n"
                              "  for (k = 0; k < 2; k++)\n"
                              "    s += one * 0.5;\n"
                              "  h = (int)(s * 50000);\n"
                              "  for (r = 1; r <= 200; r++) {\n"
                              "    for (i = 1; i <= h; i++)\n"
                              "      x[i - 1] = x[i - 1] + 1;\n"
                              "    for (i = h + 1; i <= 100000; i++)\n"
                              "      x[i - 1] = x[i - 1] * 0.5;\n"
                              "  }\n"
                              "  s = 0;\n"
                              "  for (i = 0; i < 100000; i++)\n"
                              "    s += x[i];\n"
                              "  printf(\"%g\\n\", s);\n"
                              "  return 0;\n"
                              "}\n";

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-forif";
  return dir;
}

using Bench::fail;
using Bench::firstNumber;
using Bench::quote;
using Bench::shell;
using Bench::write;

// Compiles dir/main.m with the option and builds it with gcc -O2.
void build(const fs::path &dir, const std::string &option) {
  Bench::buildProgram(ZQV_CODEGEN, dir, option, dir / "o", dir / "prog", dir / "prepare.log");
}

struct SPrepared {
  fs::path On, Off, Hand;
};

const SPrepared &prepared() {
  static const SPrepared p = [] {
    SPrepared s;
    const fs::path w = workDir();
    fs::remove_all(w);
    s.On = w / "on";
    s.Off = w / "off";
    for (const auto &d : {s.On, s.Off}) {
      fs::create_directories(d);
      write(d / "main.m", ForIfProgram);
    }
    build(s.On, "");
    build(s.Off, "--optimize-forif=0");
    write(w / "hand.c", ForIfHand);
    s.Hand = w / "hand";
    shell("gcc -O2 -std=c99 -o " + quote(s.Hand) + " " + quote(w / "hand.c"));
    shell(quote(s.Hand) + " > " + quote(w / "hand.txt"));
    const double hand = firstNumber(w / "hand.txt");
    // disp shows five significant digits of the sum.
    for (const auto &d : {s.On, s.Off}) {
      shell(quote(d / "prog") + " > " + quote(d / "gen.txt"));
      if (!(std::abs(firstNumber(d / "gen.txt") - hand) <= hand * 1e-4))
        fail("the compiled for/if loop disagrees with the hand-written one");
    }
    return s;
  }();
  return p;
}

double best(const fs::path &prog) { return Bench::BestWall({prog.string()}, Runs); }

void ForIf_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best(p.On / "prog"));
}
void ForIf_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best(p.Hand));
}
void ForIfOff_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best(p.Off / "prog"));
}

} // namespace

#define FORIF_BENCH(fn, name)                                                                      \
  BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
FORIF_BENCH(ForIf_ours, "ForIf/ours");
FORIF_BENCH(ForIf_ref, "ForIf/ref");
FORIF_BENCH(ForIf_ours, "ForIfOff/ours");
FORIF_BENCH(ForIfOff_ref, "ForIfOff/ref");

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
