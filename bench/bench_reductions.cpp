// Reductions along a dimension in compiled programs against the same
// reductions written by hand in C, both gcc -O2 -std=c99, best of five runs:
// sum(A, 1), sum(A, 2), max(A, [], 2), any(A > c, 1), [m, i] = max(A) and
// all five in one program, each 100 rounds on a 1000 x 1000 matrix whose
// values are computed at run time. The hand-written C has one loop nest per
// reduction that walks the matrix in memory order (column by column). Goal:
// every ratio at most 1.25.
// Before timing, each compiled program's output is compared with the
// hand-written program's; a difference ends the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchChild.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;
constexpr int N = 1000;
constexpr int Rounds = 100;
constexpr double Goal = 1.25;

struct SJob {
  const char *Name;
  // The MATLAB statements of one round and the values added to the sum t.
  const char *Matlab, *MatlabSum;
  // The C loops of one round (A[col][row], r the round from 0) and the sum.
  const char *C, *CSum;
};

const char *const CSum1 = "    for (int j = 0; j < N; j++) {\n"
                          "      double a = 0;\n"
                          "      for (int i = 0; i < N; i++)\n"
                          "        a += A[j][i];\n"
                          "      s1[j] = a;\n"
                          "    }\n";
const char *const CSum2 = "    for (int i = 0; i < N; i++)\n"
                          "      s2[i] = 0;\n"
                          "    for (int j = 0; j < N; j++)\n"
                          "      for (int i = 0; i < N; i++)\n"
                          "        s2[i] += A[j][i];\n";
const char *const CMax2 = "    for (int i = 0; i < N; i++)\n"
                          "      m2[i] = NAN;\n"
                          "    for (int j = 0; j < N; j++)\n"
                          "      for (int i = 0; i < N; i++) {\n"
                          "        double a = A[j][i];\n"
                          "        if (a > m2[i] || isnan(m2[i]))\n"
                          "          m2[i] = a;\n"
                          "      }\n";
const char *const CAny1 = "    for (int j = 0; j < N; j++) {\n"
                          "      int f = 0;\n"
                          "      for (int i = 0; i < N; i++)\n"
                          "        f |= A[j][i] > c;\n"
                          "      a1[j] = f;\n"
                          "    }\n";
const char *const CMaxI = "    for (int j = 0; j < N; j++) {\n"
                          "      double b = A[j][0];\n"
                          "      int at = 1;\n"
                          "      for (int i = 1; i < N; i++)\n"
                          "        if (A[j][i] > b || (isnan(b) && !isnan(A[j][i]))) {\n"
                          "          b = A[j][i];\n"
                          "          at = i + 1;\n"
                          "        }\n"
                          "      m[j] = b;\n"
                          "      mi[j] = at;\n"
                          "    }\n";

const std::vector<SJob> &jobs() {
  static const std::vector<SJob> list = {
      {"SumCols", "  s1 = sum(A, 1);\n", "s1(r)", CSum1, "s1[r]"},
      {"SumRows", "  s2 = sum(A, 2);\n", "s2(r)", CSum2, "s2[r]"},
      {"MaxRows", "  m2 = max(A, [], 2);\n", "m2(r)", CMax2, "m2[r]"},
      {"AnyCols", "  a1 = any(A > c, 1);\n", "a1(r)", CAny1, "a1[r]"},
      {"MaxIndex", "  [m, mi] = max(A);\n", "m(r) + mi(r)", CMaxI, "m[r] + mi[r]"},
  };
  return list;
}

// n is loop-carried, as a value read at run time would be; the matrix is
// filled from a formula of i and j.
std::string matlabProgram(const std::vector<const SJob *> &parts) {
  std::string body, sum;
  for (const SJob *p : parts) {
    body += p->Matlab;
    sum += " + " + std::string(p->MatlabSum);
  }
  return "n = 0;\nfor k = 1:1\n  n = n + " + std::to_string(N) +
         ";\nend\n"
         "A = zeros(n, n);\nfor j = 1:n\n  for i = 1:n\n    v = i * 7 + j * 13;\n"
         "    A(i, j) = (v - floor(v / 101) * 101) / 10;\n  end\nend\n"
         "c = 5;\nt = 0;\nfor r = 1:" +
         std::to_string(Rounds) + "\n" + body + "  t = t" + sum +
         ";\n  A(r, r) = A(r, r) + 1;\nend\ndisp(t)\n";
}

std::string cProgram(const std::vector<const SJob *> &parts) {
  std::string body, sum;
  for (const SJob *p : parts) {
    body += p->C;
    sum += " + " + std::string(p->CSum);
  }
  return "#include <math.h>\n#include <stdio.h>\n\n#define N " + std::to_string(N) +
         "\nstatic double A[N][N], s1[N], s2[N], m2[N], m[N], mi[N];\n"
         "static int a1[N];\n\nint main(void) {\n  const double c = 5;\n  double t = 0;\n"
         "  for (int j = 0; j < N; j++)\n    for (int i = 0; i < N; i++) {\n"
         "      double v = (i + 1) * 7.0 + (j + 1) * 13.0;\n"
         "      A[j][i] = (v - floor(v / 101) * 101) / 10;\n    }\n"
         "  for (int r = 0; r < " +
         std::to_string(Rounds) + "; r++) {\n" + body + "    t = t" + sum +
         ";\n    A[r][r] += 1;\n  }\n  printf(\"%.6g\\n\", t);\n  return 0;\n}\n";
}

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-reductions";
  return dir;
}

using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

using Bench::firstNumber;

const std::string gcc = "gcc -O2 -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused ";

// Builds both programs of a job in dir and checks that they agree.
void prepare(const fs::path &dir, const std::vector<const SJob *> &parts) {
  fs::create_directories(dir);
  write(dir / "main.m", matlabProgram(parts));
  write(dir / "hand.c", cProgram(parts));
  const std::string log = quote(dir / "prepare.log");
  shell(quote(ZQV_CODEGEN) + " --outdir " + quote(dir / "o") + " " + quote(dir / "main.m") + " > " +
        log + " 2>&1");
  shell(gcc + "-o " + quote(dir / "ours") + " " + quote(dir / "o") + "/*.c -lm >> " + log +
        " 2>&1");
  shell(gcc + "-o " + quote(dir / "ref") + " " + quote(dir / "hand.c") + " -lm >> " + log +
        " 2>&1");
  shell(quote(dir / "ours") + " > " + quote(dir / "ours.txt"));
  shell(quote(dir / "ref") + " > " + quote(dir / "ref.txt"));
  const double ours = firstNumber(dir / "ours.txt"), ref = firstNumber(dir / "ref.txt");
  // disp shows six significant digits.
  if (!(std::abs(ours - ref) <= std::abs(ref) * 1e-5))
    fail(dir.filename().string() + ": the compiled program disagrees with the hand-written one");
}

const std::map<std::string, fs::path> &prepared() {
  static const std::map<std::string, fs::path> dirs = [] {
    std::map<std::string, fs::path> d;
    fs::remove_all(workDir());
    std::vector<const SJob *> all;
    for (const SJob &j : jobs()) {
      prepare(d[j.Name] = workDir() / j.Name, {&j});
      all.push_back(&j);
    }
    prepare(d["All"] = workDir() / "All", all);
    return d;
  }();
  return dirs;
}

double best(const fs::path &program) { return Bench::BestWall({program.string()}, Runs); }

void run(benchmark::State &state, const std::string &job, const char *side) {
  const fs::path dir = prepared().at(job);
  for (auto _ : state)
    state.SetIterationTime(best(dir / side));
}

class CGoalReporter : public Bench::CRatioReporter {
public:
  void Finalize() override {
    CRatioReporter::Finalize();
    std::printf("goal: every ratio at most %.2f\n", Goal);
  }
};

} // namespace

int main(int argc, char **argv) {
  prepared();
  std::vector<std::string> names;
  for (const SJob &j : jobs())
    names.push_back(j.Name);
  names.push_back("All");
  for (const std::string &name : names)
    for (const char *side : {"ours", "ref"})
      benchmark::RegisterBenchmark((name + "/" + side).c_str(),
                                   [name, side](benchmark::State &s) { run(s, name, side); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  CGoalReporter reporter;
  return Bench::RunBenchmarks(argc, argv, reporter);
}
