// The Scilab front end against its MATLAB twin on the same 50,000 statements
// `a<n> = [1 2; 3 4] * (b<n> + 2.5) - c<n>' ./ 3;`, in the same run: in
// process (CPassParser::Parse: scanner, GLR parser, tree, hand-over to the
// report) and as the program, where both files end in a syntax error so
// that the run stops after parsing. Each side keeps its best of five runs.
// The goal: Scilab at most 1.25 times MATLAB; the program exits non-zero
// above it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

extern char **environ;

namespace {

constexpr int Lines = 50000;
constexpr double Goal = 1.25;

// Per language: the file parsed in process, and the one for the program.
struct SFiles {
  std::string Parse, Program;
};
std::map<MatrixAST::ELanguage, SFiles> g_files;
std::map<std::string, double> g_best;

void Write(const std::string &path, bool endInError) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (int n = 0; n < Lines; ++n)
    std::fprintf(f, "a%d = [1 2; 3 4] * (b%d + 2.5) - c%d' ./ 3;\n", n, n, n);
  if (endInError)
    std::fprintf(f, "x = 1 +;\n");
  std::fclose(f);
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double parseOnce(MatrixAST::ELanguage lang) {
  SOptions options;
  options.In = g_files[lang].Parse;
  const CQTVPath file(EQTVDirectory::cwd, "");
  auto ctx = std::make_unique<CCompileContext>(options, ZQV_STAGE_DIR);
  ctx->Init();
  QTVError::Error.setReport(ctx->getReport());
  auto start = std::chrono::steady_clock::now();
  auto container = CPassParser(*ctx, file, lang, true).Parse(file, lang);
  benchmark::DoNotOptimize(container.get());
  return seconds(start);
}

// zqv-codegen on the file that ends in a syntax error; it must stop with
// E00068. Negative: it did not.
double programOnce(MatrixAST::ELanguage lang) {
  std::vector<std::string> args = {std::string(ZQV_STAGE_DIR) + "/bin/linux64/zqv-codegen",
                                   "--outdir", g_files[lang].Program + ".out",
                                   g_files[lang].Program};
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = 0;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (spawned)
    waitpid(pid, &status, 0);
  const double wall = seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 68)
    return -1;
  return wall;
}

// Both languages in turn, one warm-up round first, so that both see the
// same machine state; each side keeps its best time (other builds share the
// machine).
template <class F> void alternate(benchmark::State &state, const char *job, F once) {
  once(MatrixAST::Language_Matlab);
  once(MatrixAST::Language_Scilab);
  for (auto _ : state) {
    double total = 0;
    for (auto [lang, side] : {std::pair{MatrixAST::Language_Scilab, "/ours"},
                              std::pair{MatrixAST::Language_Matlab, "/ref"}}) {
      const double t = once(lang);
      if (t < 0) {
        state.SkipWithError("zqv-codegen did not end with the syntax error");
        return;
      }
      auto &best = g_best[std::string(job) + side];
      if (best <= 0 || t < best)
        best = t;
      total += t;
    }
    state.SetIterationTime(total);
  }
}

void BM_Parse(benchmark::State &state) { alternate(state, "parse", parseOnce); }
void BM_Program(benchmark::State &state) { alternate(state, "program", programOnce); }

} // namespace

BENCHMARK(BM_Parse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Program)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *tmp = std::getenv("TMPDIR");
  const std::string base =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_scilab_parser_" + std::to_string(getpid());
  g_files[MatrixAST::Language_Scilab] = {base + ".sce", base + "_err.sce"};
  g_files[MatrixAST::Language_Matlab] = {base + ".m", base + "_err.m"};
  for (auto &[lang, files] : g_files) {
    Write(files.Parse, false);
    Write(files.Program, true);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto &[lang, files] : g_files) {
    std::remove(files.Parse.c_str());
    std::remove(files.Program.c_str());
    std::remove((files.Program + ".out").c_str());
  }
  int rc = 0;
  std::printf("\nratio Scilab/MATLAB, %d lines (goal at most %.2f)\n", Lines, Goal);
  for (const char *job : {"parse", "program"}) {
    const double ours = g_best[std::string(job) + "/ours"], ref = g_best[std::string(job) + "/ref"];
    if (ours <= 0 || ref <= 0) {
      std::printf("  %-8s not measured\n", job);
      rc = 1;
      continue;
    }
    const double ratio = ours / ref;
    std::printf("  %-8s %6.2f (best %.0f ms against %.0f ms)\n", job, ratio, ours * 1e3, ref * 1e3);
    if (ratio > Goal)
      rc = 1;
  }
  return rc;
}
