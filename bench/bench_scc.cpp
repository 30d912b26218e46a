// The "scc" phase on generated programs of 10^3 and 10^4 statements, against
// the per-instance phases (postinstance, cfg, ssa) of the same input in the
// same run: benchmarks come in pairs named "<job>/ours" and "<job>/ref", and
// the run ends with the ratio ours/ref of each size. The "SCCReport" pair
// sets the report visitor against the three propagation runs it reads. The
// "PreExecute" pair sets a pre-executed while loop of 400 iterations against
// the same loop run 100 times: its ratio is the growth per iteration.
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Propagation/Visitor_SCCReport.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

using namespace MatrixAST;

namespace {

constexpr int Vars = 16;

// Sums of two variables, with an if/else on an unknown condition every
// eight statements; u is a loop-carried scalar whose value stays unknown.
std::string program(int statements) {
  std::ostringstream os;
  os << "u = 0;\nfor i = 1:3\n  u = u + 1;\nend\n";
  for (int i = 0; i < Vars; ++i)
    os << "v" << i << " = u + " << i << ";\n";
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int n = 0; n < statements; ++n) {
    const uint32_t a = next() % Vars, b = next() % Vars, c = next() % Vars;
    if (n % 8 == 7)
      os << "if v" << b << " > " << (next() % 100) << "\n  v" << a << " = v" << c
         << " + 1;\nelse\n  v" << a << " = v" << b << ";\nend\n";
    else
      os << "v" << a << " = v" << b << " + v" << c << ";\n";
  }
  os << "disp(v0);\n";
  return os.str();
}

const std::filesystem::path &writeInput(const std::string &name, const std::string &text) {
  static std::map<std::string, std::filesystem::path> files;
  auto &p = files[name];
  if (p.empty()) {
    auto dir = std::filesystem::temp_directory_path() / ("zqv-bench-scc-" + name);
    std::filesystem::create_directories(dir);
    p = dir / "main_prog.m";
    std::ofstream(p) << text;
  }
  return p;
}

const std::filesystem::path &input(int statements) {
  return writeInput(std::to_string(statements), program(statements));
}

constexpr int LoopStatements = 20;

// A while loop marked for pre-execution (limit 1000) that runs `iterations`
// times over 20 scalar statements, each value known in every iteration.
std::string preExecuteProgram(int iterations) {
  std::ostringstream os;
  os << "k = 0;\n";
  for (int i = 0; i < LoopStatements; ++i)
    os << "v" << i << " = " << i << ";\n";
  os << "zqv_scc_preexecute(1000);\nwhile k < " << iterations << "\n  k = k + 1;\n";
  os << "  v0 = v" << LoopStatements - 1 << " + k;\n";
  for (int i = 1; i < LoopStatements - 1; ++i)
    os << "  v" << i << " = v" << i - 1 << " + " << i << ";\n";
  os << "  v" << LoopStatements - 1 << " = v" << LoopStatements - 2 << " - v0;\n";
  os << "end\ndisp(v0 + v" << LoopStatements - 1 << ");\n";
  return os.str();
}

using clock_type = std::chrono::steady_clock;

// One compilation up to the end of "scc"; times the per-instance phases or
// the propagation.
void run(benchmark::State &state, bool scc, const std::filesystem::path &file) {
  std::ostringstream sink;
  for (auto _ : state) {
    SOptions options;
    options.In = file.string();
    options.OutDir = file.parent_path().string();
    CCompileContext ctx(options, ".");
    ctx.Init();
    ctx.getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    CQTVPath in(EQTVDirectory::in, ctx.getInFile());
    ctx.LoadFile(in, options.InputLanguage);
    auto t0 = clock_type::now();
    ctx.InstantiateFunc("", in);
    auto t1 = clock_type::now();
    // The coverage line goes to standard output: kept out of the table.
    auto *old = std::cout.rdbuf(sink.rdbuf());
    CPassSCC(ctx).start(ctx.getTranslationUnit());
    std::cout.rdbuf(old);
    auto t2 = clock_type::now();
    sink.str("");
    state.SetIterationTime(std::chrono::duration<double>(scc ? t2 - t1 : t1 - t0).count());
  }
}

// The propagation runs of "scc" by hand, then its report visitor; times
// the one or the other.
void runReport(benchmark::State &state, bool report) {
  const auto &file = input(int(state.range(0)));
  for (auto _ : state) {
    SOptions options;
    options.In = file.string();
    options.OutDir = file.parent_path().string();
    CCompileContext ctx(options, ".");
    ctx.Init();
    ctx.getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    CQTVPath in(EQTVDirectory::in, ctx.getInFile());
    ctx.LoadFile(in, options.InputLanguage);
    ctx.InstantiateFunc("", in);
    auto tu = ctx.getTranslationUnit();
    CPassSCC pass(ctx);
    pass.InitRun();
    pass.getDecisions().initDecision(options);
    auto t0 = clock_type::now();
    pass.InsertFunc(pass.getRootContainer(), tu->InstFunc->getDefault());
    pass.Run();
    pass.RunBack();
    pass.Run();
    auto t1 = clock_type::now();
    CPassSCC::CVisitor_SCCReport visitor(pass, pass.getRootContainer(), ctx);
    visitor.visit_any(tu.get(), "");
    auto t2 = clock_type::now();
    state.SetIterationTime(std::chrono::duration<double>(report ? t2 - t1 : t1 - t0).count());
  }
}

void SCC_ours(benchmark::State &state) { run(state, true, input(int(state.range(0)))); }
void SCC_ref(benchmark::State &state) { run(state, false, input(int(state.range(0)))); }

// The "scc" phase of the pre-executed loop at the given iteration count.
void PreExecute(benchmark::State &state) {
  const int n = int(state.range(0));
  run(state, true, writeInput("preexecute-" + std::to_string(n), preExecuteProgram(n)));
}

BENCHMARK(SCC_ours)
    ->Name("SCC1000/ours")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SCC_ref)->Name("SCC1000/ref")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SCC_ours)
    ->Name("SCC10000/ours")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SCC_ref)
    ->Name("SCC10000/ref")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(PreExecute)
    ->Name("PreExecute/ours")
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PreExecute)
    ->Name("PreExecute/ref")
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SCCReport_ours(benchmark::State &state) { runReport(state, true); }
void SCCReport_ref(benchmark::State &state) { runReport(state, false); }

BENCHMARK(SCCReport_ours)
    ->Name("SCCReport10000/ours")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SCCReport_ref)
    ->Name("SCCReport10000/ref")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
