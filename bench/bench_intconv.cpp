// Integer conversion, each against a reference in the same run (pairs
// "<job>/ours" and "<job>/ref"):
//   IndexLoop:     the compiled index loop (x(i) = x(i - 1) + i over 200,000
//                  rounds of 999 elements, default options) against the same
//                  loops written by hand in C with int counters, both
//                  gcc -O2 -std=c99;
//   IndexLoopOff:  the same program compiled with --optimize-intconv=0
//                  against the same hand-written C, for comparison;
//   CompileIntconv: zqv-codegen on the generated 1,000-line script with
//                  default options against --optimize-intconv=0.
// Runs are the best of five (compiles of three). Before timing, both
// compiled programs must print what the hand-written one prints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchChild.h"
#include "bench/BenchPrograms.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

// Each benchmark function first calls prepared(), which on its first use builds the loop programs,
// checks their output and writes the scripts for the compile jobs. It then passes a command to
// best() and reports the result through SetIterationTime, so preparation stays out of the reported
// times. The loop jobs run finished executables, while the compile jobs start the code generator
// anew through codegenArgs(). All of them share the one SPrepared object and the tree under
// workDir().
constexpr int Runs = 5;
constexpr int CompileRuns = 3;

// x(1) stays 0, so every round computes the same values: x(1000) = 2 + ... + 1000 = 500499, and c
// ends at 200000 * 500499 = 100099800000. Changes to the bounds or the recurrence must also be
// made in IndexHand, or the check in prepared() fails.
const char *const IndexProgram = "x = zeros(1, 1000);\n"
                                 "c = 0;\n"
                                 "for r = 1:200000\n"
                                 "  for i = 2:1000\n"
                                 "    x(i) = x(i - 1) + i;\n"
                                 "  end\n"
                                 "  c = c + x(1000);\n"
                                 "end\n"
                                 "disp(c)\n";

// Indices shift by one against the script: x(i) is x[i - 1], so its neighbour x(i - 1) is x[i -
// 2], and the first step, i = 2, reads x[0]. The static array starts zeroed, as zeros(1, 1000)
// does.
const char *const IndexHand = "#include <stdio.h>\n\n"
                              "int main(void) {\n"
                              "  static double x[1000];\n"
                              "  double c = 0;\n"
                              "  int r, i;\n"
                              "  for (r = 1; r <= 200000; r++) {\n"
                              "    for (i = 2; i <= 1000; i++)\n"
                              "      x[i - 1] = x[i - 2] + i;\n"
                              "    c += x[999];\n"
                              "  }\n"
                              "  printf(\"%g\\n\", c);\n"
                              "  return 0;\n"
                              "}\n";

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-intconv";
  return dir;
}

using Bench::cFiles;
using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

std::vector<std::string> codegenArgs(const fs::path &dir, const std::string &option) {
  // exec replaces the shell with the code generator instead of running it as a second process; the
  // shell itself is needed only for the redirection. Its start is part of the measured time on
  // both sides of the pair.
  std::string cmd = "exec " + quote(ZQV_CODEGEN);
  if (!option.empty())
    cmd += " " + option;
  // The option goes in unquoted, as one or more plain words, whereas paths are quoted. Stderr is
  // appended, so the log gathers the messages of repeated runs.
  cmd += " --outdir " + quote(dir / "o") + " " + quote(dir / "main.m");
  return {"sh", "-c", cmd + " 2>>" + quote(dir / "timed.log")};
}

// Compiles dir/main.m with the option and builds it with gcc -O2.
void build(const fs::path &dir, const std::string &option) {
  // This command truncates prepare.log and the gcc command below appends to it, so the log holds
  // both steps of the latest build.
  std::string cmd = quote(ZQV_CODEGEN) + " " + option + " --outdir " + quote(dir / "o") + " " +
                    quote(dir / "main.m") + " > " + quote(dir / "prepare.log") + " 2>&1";
  shell(cmd);
  // cFiles() is evaluated here, after the first command has returned, because it is given the
  // directory the code generator writes to. With -Werror, a warning in the generated C that is not
  // switched off stops the build.
  shell("gcc -O2 -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -o " +
        quote(dir / "prog") + cFiles(dir / "o") + " -lm >> " + quote(dir / "prepare.log") +
        " 2>&1");
}

double firstNumber(const fs::path &file) {
  std::ifstream f(file);
  // NaN remains if the file is missing or empty, since the extraction then leaves x untouched.
  double x = NAN;
  f >> x;
  return x;
}

struct SPrepared {
  fs::path On, Off, Hand, CompileOn, CompileOff;
};

const SPrepared &prepared() {
  // The static initialiser runs once, on the first call from whichever benchmark comes first;
  // later calls return the same paths. With a filter on the command line, the full preparation
  // still runs.
  static const SPrepared p = [] {
    SPrepared s;
    const fs::path w = workDir();
    // Clearing the tree comes before the directories are made, so that no generated C file of an
    // earlier run gets into a build.
    fs::remove_all(w);
    s.On = w / "on";
    s.Off = w / "off";
    s.CompileOn = w / "compile-on";
    s.CompileOff = w / "compile-off";
    for (const auto &d : {s.On, s.Off, s.CompileOn, s.CompileOff})
      fs::create_directories(d);
    write(s.On / "main.m", IndexProgram);
    write(s.Off / "main.m", IndexProgram);
    build(s.On, "");
    build(s.Off, "--optimize-intconv=0");
    write(w / "hand.c", IndexHand);
    s.Hand = w / "hand";
    shell("gcc -O2 -std=c99 -o " + quote(s.Hand) + " " + quote(w / "hand.c"));
    shell(quote(s.Hand) + " > " + quote(w / "hand.txt"));
    const double hand = firstNumber(w / "hand.txt");
    // disp shows five significant digits of the sum.
    for (const auto &d : {s.On, s.Off}) {
      shell(quote(d / "prog") + " > " + quote(d / "gen.txt"));
      // The negated comparison also catches NaN, which fails every <= test. The tolerance is
      // relative: for a sum near 1.001e11 it is about 1e7, enough for the rounding of both printed
      // values.
      if (!(std::abs(firstNumber(d / "gen.txt") - hand) <= hand * 1e-4))
        fail("the compiled index loop disagrees with the hand-written one");
    }
    // Both directories get the same text, so the two compile jobs differ only in the option. These
    // scripts are not built here; the code generator first sees them in the timed runs.
    write(s.CompileOn / "main.m", Bench::compileProgram(1000));
    write(s.CompileOff / "main.m", Bench::compileProgram(1000));
    for (const auto &d : {s.CompileOn, s.CompileOff})
      write(d / "addsub.m", Bench::AddSubFunction);
    return s;
  }();
  return p;
}

double best(const std::vector<std::string> &args, int runs) { return Bench::BestWall(args, runs); }

void IndexLoop_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best({(p.On / "prog").string()}, Runs));
}
void IndexLoop_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best({p.Hand.string()}, Runs));
}
void IndexLoopOff_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best({(p.Off / "prog").string()}, Runs));
}
void CompileIntconv_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best(codegenArgs(p.CompileOn, ""), CompileRuns));
}
void CompileIntconv_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    state.SetIterationTime(best(codegenArgs(p.CompileOff, "--optimize-intconv=0"), CompileRuns));
}

} // namespace

// One iteration is enough because best() already repeats the command. UseManualTime makes the
// library report the value given to SetIterationTime instead of the duration of the whole loop
// body.
#define INTCONV_BENCH(fn, name)                                                                    \
  BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
INTCONV_BENCH(IndexLoop_ours, "IndexLoop/ours");
INTCONV_BENCH(IndexLoop_ref, "IndexLoop/ref");
INTCONV_BENCH(IndexLoopOff_ours, "IndexLoopOff/ours");
// The reference function is registered a second time under this name, so the pair gets its own
// measurement of the hand-written program.
INTCONV_BENCH(IndexLoop_ref, "IndexLoopOff/ref");
INTCONV_BENCH(CompileIntconv_ours, "CompileIntconv/ours");
INTCONV_BENCH(CompileIntconv_ref, "CompileIntconv/ref");

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
