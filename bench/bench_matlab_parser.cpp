// Parsing a generated MATLAB file of about 100,000 lines (numbers, names,
// brackets, operators, comments, continuations) with CPassParser::Parse and
// with the whole pass (CPassParser::start), against `gcc -fsyntax-only` on C
// of the same statements, line for line, in the same run. Both read their
// file from disk; gcc runs as a child process. The parse's time includes
// releasing its tree, as a program that goes on to other work pays for it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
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
#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"
#include "MatlabParser.hpp"

extern char **environ;

namespace {

std::string g_mfile, g_cfile;
int g_lines = 0;
std::map<std::string, std::pair<double, int>> g_wall;

// The same statements twice: as MATLAB and as C inside one function.
void WriteSources(int lines) {
  FILE *m = std::fopen(g_mfile.c_str(), "w");
  FILE *c = std::fopen(g_cfile.c_str(), "w");
  if (!m || !c) {
    std::perror("bench sources");
    std::exit(1);
  }
  std::fprintf(c, "double a0, a1, a2, a3, b0, b1, b2, b3, x, y, z;\nvoid f(void) {\n");
  uint64_t state = 88172645463325252ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return int(state % 1000);
  };
  int written = 0;
  while (written < lines) {
    int a = next() % 4, b = next() % 4, n = next();
    switch (next() % 5) {
    case 0:
      std::fprintf(m, "x = (a%d + %d.5e3) * b%d - a%d ./ %d; %% scaled\n", a, n, b, b, n + 1);
      std::fprintf(c, "x = (a%d + %d.5e3) * b%d - a%d / %d; /* scaled */\n", a, n, b, b, n + 1);
      written += 1;
      break;
    case 1:
      std::fprintf(m, "y = [%d -%d a%d; b%d, 2 3];\n", n, n, a, b);
      std::fprintf(c, "{ double y_[2][3] = {{%d, -%d, a%d}, {b%d, 2, 3}}; }\n", n, n, a, b);
      written += 1;
      break;
    case 2:
      std::fprintf(m, "z = a%d + ...\n    b%d^2 - %d;\n", a, b, n);
      std::fprintf(c, "z = a%d +\n    b%d*b%d - %d;\n", a, b, b, n);
      written += 2;
      break;
    case 3:
      std::fprintf(m, "x = a%d == b%d && ~(x <= %d) || y > %d;\n", a, b, n, n);
      std::fprintf(c, "x = a%d == b%d && !(x <= %d) || y > %d;\n", a, b, n, n);
      written += 1;
      break;
    default:
      std::fprintf(m, "%% comment line %d\ny = -x' + b%d;\n", n, b);
      std::fprintf(c, "/* comment line %d */\ny = -x + b%d;\n", n, b);
      written += 2;
      break;
    }
  }
  std::fprintf(c, "}\n");
  std::fclose(m);
  std::fclose(c);
  g_lines = written;
}

void Record(benchmark::State &state, const char *name, double wall) {
  state.SetIterationTime(wall);
  g_wall[name].first += wall;
  g_wall[name].second += 1;
}

void BM_GccSyntaxOnly(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<std::string> args = {"gcc", "-fsyntax-only", "-x", "c", g_cfile};
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot run gcc");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("gcc failed");
      return;
    }
    Record(state, "gcc",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["lines/s"] =
      benchmark::Counter(double(g_lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Times `run` on a fresh compile context per iteration, as the program has
// one per file set; the set-up is not timed. What `run` returns is the
// result the program goes on with: the time includes its release, which is
// also recorded alone under `releaseName`.
template <class F>
void timeParserPass(benchmark::State &state, const char *name, F run,
                    const char *releaseName = nullptr) {
  SOptions options;
  options.In = g_mfile;
  const CQTVPath file(EQTVDirectory::cwd, "");
  for (auto _ : state) {
    auto ctx = std::make_unique<CCompileContext>(options, ZQV_STAGE_DIR);
    ctx->Init();
    QTVError::Error.setReport(ctx->getReport());
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<void> result = run(*ctx, file);
    const auto parsed = std::chrono::steady_clock::now();
    result.reset();
    const auto released = std::chrono::steady_clock::now();
    Record(state, name, std::chrono::duration<double>(released - start).count());
    if (releaseName) {
      auto &slot = g_wall[releaseName];
      slot.first += std::chrono::duration<double>(released - parsed).count();
      slot.second += 1;
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(double(g_lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CPassParserParse(benchmark::State &state) {
  timeParserPass(
      state, "parse",
      [](CCompileContext &ctx, const CQTVPath &file) -> std::shared_ptr<void> {
        auto container = CPassParser(ctx, file, MatrixAST::Language_Matlab, true)
                             .Parse(file, MatrixAST::Language_Matlab);
        benchmark::DoNotOptimize(container.get());
        return container;
      },
      "release");
}

// The whole parser pass: parse, function registration, post-parser
// conversion and name resolution.
void BM_CPassParserStart(benchmark::State &state) {
  timeParserPass(state, "pass",
                 [](CCompileContext &ctx, const CQTVPath &file) -> std::shared_ptr<void> {
                   CPassParser(ctx, file, MatrixAST::Language_Matlab, true).start();
                   return nullptr;
                 });
}

// The scanner alone over the same file: how much of the parse is scanning.
void BM_ScannerOnly(benchmark::State &state) {
  for (auto _ : state) {
    SMatrixParserContext ctx;
    ctx.FileName = std::make_shared<std::string>("t.m");
    auto start = std::chrono::steady_clock::now();
    ctx.Input = std::fopen(g_mfile.c_str(), "rb");
    yy_context = &ctx;
    yymatlab_reset_brackets();
    size_t tokens = 0;
    for (int tok; (tok = yymatlab_lex(ctx)) != 0; ++tokens)
      if (tok == IDENTIFIER || tok == CONSTANT || tok == ICONSTANT || tok == STRING_LITERAL)
        delete yymatlab_lval.Text;
    yymatlab_lex_destroy();
    std::fclose(ctx.Input);
    yy_context = nullptr;
    Record(state, "scan",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["lines/s"] =
      benchmark::Counter(double(g_lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// The scanner runs before the parses: the node pool keeps the blocks of the
// last tree for reuse, and the scanner's token records made on top of them
// would count toward the peak as memory of no tree at all.
BENCHMARK(BM_GccSyntaxOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScannerOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CPassParserParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CPassParserStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp");
  g_mfile = dir + "/bench_matlab_parser_" + std::to_string(getpid()) + ".m";
  g_cfile = dir + "/bench_matlab_parser_" + std::to_string(getpid()) + ".c";
  WriteSources(100000);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_mfile.c_str());
  std::remove(g_cfile.c_str());
  const auto &gcc = g_wall["gcc"], &parse = g_wall["parse"], &scan = g_wall["scan"],
             &pass = g_wall["pass"], &release = g_wall["release"];
  if (gcc.second && parse.second && scan.second && pass.second && release.second) {
    const double g = gcc.first / gcc.second, p = parse.first / parse.second,
                 sc = scan.first / scan.second, w = pass.first / pass.second,
                 r = release.first / release.second;
    std::printf("CPassParser::Parse %d lines, the release of the tree included: %.0f lines/s; "
                "gcc -fsyntax-only %.0f lines/s; ratio %.2fx (goal at most 0.5x: %s; the "
                "release alone %.2fx); whole parser pass %.2fx (goal at most 1x: %s); scanner "
                "alone %.2fx\n",
                g_lines, g_lines / p, g_lines / g, p / g, p / g <= 0.5 ? "met" : "missed", r / g,
                w / g, w / g <= 1 ? "met" : "missed", sc / g);
  }
  // The process holds one parsed tree at a time: its peak is that of the
  // largest one, plus the program itself.
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  const double mb = double(ru.ru_maxrss) / 1024;
  std::printf("peak resident memory %.0f MB (goal below 300 MB: %s)\n", mb,
              mb < 300 ? "met" : "missed");
  return 0;
}
