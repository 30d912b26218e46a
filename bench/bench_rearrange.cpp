// Rearrangement built-ins in compiled programs against the same element
// moves written by hand in C, both gcc -O2 -std=c99, best of five runs:
// repmat(A, 2, 3), reshape(A, 200, 300), permute(A, [2 1]) and fliplr(A),
// each 500 rounds on a 300 x 200 matrix whose values are computed at run
// time. The hand-written C walks the result in memory order (column by
// column) with plain index loops: tiles for repmat, one linear copy for
// reshape. Goal: every ratio at most 2.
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
constexpr int Rows = 300, Cols = 200;
constexpr int Rounds = 500;
constexpr double Goal = 2;

struct SJob {
  const char *Name;
  // The MATLAB statement of one round, which assigns B.
  const char *Matlab;
  // The C loops of one round, which fill B (B[col][row]) from A[col][row].
  const char *C;
  // B's extents in C.
  int BRows, BCols;
};

const std::vector<SJob> &jobs() {
  static const std::vector<SJob> list = {
      {"Repmat", "  B = repmat(A, 2, 3);\n",
       "    for (int tj = 0; tj < 3; tj++)\n"
       "      for (int j = 0; j < M; j++)\n"
       "        for (int ti = 0; ti < 2; ti++)\n"
       "          for (int i = 0; i < N; i++)\n"
       "            B[tj * M + j][ti * N + i] = A[j][i];\n",
       2 * Rows, 3 * Cols},
      {"Reshape", "  B = reshape(A, 200, 300);\n",
       "    for (int k = 0; k < N * M; k++)\n"
       "      (&B[0][0])[k] = (&A[0][0])[k];\n",
       Cols, Rows},
      {"Permute", "  B = permute(A, [2 1]);\n",
       "    for (int j = 0; j < N; j++)\n"
       "      for (int i = 0; i < M; i++)\n"
       "        B[j][i] = A[i][j];\n",
       Cols, Rows},
      {"Fliplr", "  B = fliplr(A);\n",
       "    for (int j = 0; j < M; j++)\n"
       "      for (int i = 0; i < N; i++)\n"
       "        B[j][i] = A[M - 1 - j][i];\n",
       Rows, Cols},
  };
  return list;
}

// n and m are loop-carried, as values read at run time would be; the matrix
// is filled from a formula of i and j. Each round reads one element of the
// result and changes one of the operand.
std::string matlabProgram(const SJob &job) {
  return "n = 0;\nm = 0;\nfor k = 1:1\n  n = n + " + std::to_string(Rows) + ";\n  m = m + " +
         std::to_string(Cols) +
         ";\nend\n"
         "A = zeros(n, m);\nfor j = 1:m\n  for i = 1:n\n    v = i * 7 + j * 13;\n"
         "    A(i, j) = (v - floor(v / 101) * 101) / 10;\n  end\nend\n"
         "t = 0;\nfor r = 1:" +
         std::to_string(Rounds) + "\n" + job.Matlab +
         "  q = mod(r, 199) + 1;\n  t = t + B(q, q);\n  A(1, 1) = A(1, 1) + 1;\nend\n"
         "disp(t)\n";
}

std::string cProgram(const SJob &job) {
  return "#include <math.h>\n#include <stdio.h>\n\n#define N " + std::to_string(Rows) +
         "\n#define M " + std::to_string(Cols) + "\nstatic double A[M][N], B[" +
         std::to_string(job.BCols) + "][" + std::to_string(job.BRows) +
         "];\n\nint main(void) {\n  double t = 0;\n"
         "  for (int j = 0; j < M; j++)\n    for (int i = 0; i < N; i++) {\n"
         "      double v = (i + 1) * 7.0 + (j + 1) * 13.0;\n"
         "      A[j][i] = (v - floor(v / 101) * 101) / 10;\n    }\n"
         "  for (int r = 1; r <= " +
         std::to_string(Rounds) + "; r++) {\n" + job.C +
         "    int q = r % 199;\n    t += B[q][q];\n    A[0][0] += 1;\n  }\n"
         "  printf(\"%.6g\\n\", t);\n  return 0;\n}\n";
}

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-rearrange";
  return dir;
}

using Bench::fail;
using Bench::quote;
using Bench::shell;
using Bench::write;

using Bench::firstNumber;

const std::string gcc = "gcc -O2 -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused ";

// Builds both programs of a job in dir and checks that they agree.
void prepare(const fs::path &dir, const SJob &job) {
  fs::create_directories(dir);
  write(dir / "main.m", matlabProgram(job));
  write(dir / "hand.c", cProgram(job));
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
    for (const SJob &j : jobs())
      prepare(d[j.Name] = workDir() / j.Name, j);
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
  for (const SJob &j : jobs()) {
    const std::string name = j.Name;
    for (const char *side : {"ours", "ref"})
      benchmark::RegisterBenchmark((name + "/" + side).c_str(),
                                   [name, side](benchmark::State &s) { run(s, name, side); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
  CGoalReporter reporter;
  return Bench::RunBenchmarks(argc, argv, reporter);
}
