// The tree consistency checker against a read-only walk that lists the
// expressions of the same tree: a function of 10,000 statements, and one
// statement that adds 60,000 terms (a chain of operators as deep as the sum
// is long), checked before and after the variables phase (from then on every
// expression's data type is recomputed). And the checker's runs inside the
// whole compilation of the 1,000-line program of bench_e2e, against that
// compilation. Benchmarks come in pairs named "<job>/ours" and "<job>/ref";
// the run ends with the ratio ours/ref.
#include "CodeGen/Analysis/PassCheck.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Driver/DebugPrintFile.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "bench/BenchPrograms.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <boost/program_options.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The driver runs the checker in CDebugPrintFile::runFinish after every
// phase (with "--debug" 0 it does nothing else there): the link wraps it to
// time those runs inside a whole compilation.
extern "C" void
__real__ZN15CDebugPrintFile9runFinishERKSt10shared_ptrIN9MatrixAST16CTranslationUnitEEPNS1_5CNodeE(
    CDebugPrintFile *self, const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
    MatrixAST::CNode *node);

namespace {
// The wrapper below only ever adds to this, so it holds the sum over all phases of a compilation;
// Compile sets it back to zero before each run it measures.
double CheckSeconds = 0;
}

// The mangled name encodes the class, the method and its parameter types, so a changed signature
// of runFinish needs new names both here and in the declaration above. The object arrives as an
// ordinary first parameter because a member function receives its this pointer that way.
extern "C" void
__wrap__ZN15CDebugPrintFile9runFinishERKSt10shared_ptrIN9MatrixAST16CTranslationUnitEEPNS1_5CNodeE(
    CDebugPrintFile *self, const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
    MatrixAST::CNode *node) {
  const auto start = std::chrono::steady_clock::now();
  __real__ZN15CDebugPrintFile9runFinishERKSt10shared_ptrIN9MatrixAST16CTranslationUnitEEPNS1_5CNodeE(
      self, tu, node);
  CheckSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using namespace MatrixAST;

namespace {

constexpr int Statements = 10000;
constexpr int Terms = 60000;

CDataType dbl() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }

// A function built by hand inside a translation unit, with no compiler phase run over it; that is
// why types and sizes are set explicitly on each node. Options stands before TU because members
// are initialised in declaration order and TU is made from it.
struct SUnit {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos::create("bench.m"));
  std::vector<std::shared_ptr<CVariable>> Vars;

  SUnit() {
    Fn->Name = "g";
    Fn->Mode = CFunction::Instantiated;
    TU->InstFunc->insertFunc(Fn);
    // The order fixes the indices that ref takes: 0 is a, 1 is b, 2 is c and 3 is y, the target
    // that assign writes to.
    for (const char *n : {"a", "b", "c", "y"}) {
      auto v = Fn->Body->Variables->insert(CPos(), n);
      v->Scalar = true;
      v->getDT() = dbl();
      v->getSize().setType(CSize::SizeType_Scalar);
      Vars.push_back(v);
    }
  }
  // Makes a new node on each call, so no reference node is shared between two places of the tree;
  // only the variable behind it is.
  std::shared_ptr<CVariableRef> ref(int i, EUseDef kind) {
    auto r = make_node<CVariableRef>(CPos(), Vars[i], kind);
    r->getDT() = dbl();
    return r;
  }
  std::shared_ptr<CExpression> binary(ScalarOperators::CBinaryOp *op,
                                      std::shared_ptr<CExpression> a,
                                      std::shared_ptr<CExpression> b) {
    auto e = MatrixOperators::makeop_scalar_binary_noopt(CPos(), op, a, b);
    e->getDT() = dbl();
    e->getSize().setType(CSize::SizeType_Scalar);
    return e;
  }
  // The assignment expression inside the statement carries a type and size of its own, apart from
  // those of its two sides, so both are filled in here too.
  void assign(std::shared_ptr<CExpression> right) {
    auto s = make_assignstatement(CPos(), ref(3, UseDef_Def), right, false);
    s->Exp->getDT() = dbl();
    s->Exp->getSize().setType(CSize::SizeType_Scalar);
    Fn->Body->Statements.push_back(s);
  }
};

// y = a + b * c, eight nodes per statement (formats not counted).
std::unique_ptr<SUnit> wide(CFunction::EMode mode) {
  auto u = std::make_unique<SUnit>();
  for (int i = 0; i < Statements; ++i)
    u->assign(
        u->binary(ScalarOperators::Add, u->ref(0, UseDef_Use),
                  u->binary(ScalarOperators::Mul, u->ref(1, UseDef_Use), u->ref(2, UseDef_Use))));
  // The mode changes only after the tree is complete, so both modes are measured on identically
  // built trees.
  u->Fn->Mode = mode;
  return u;
}

// y = a + a + ... + a.
std::unique_ptr<SUnit> deep(CFunction::EMode mode) {
  auto u = std::make_unique<SUnit>();
  std::shared_ptr<CExpression> sum = u->ref(0, UseDef_Use);
  // Starts at 1 because sum already holds the first reference: 60,000 references are joined by
  // 59,999 additions. Each addition takes the previous sum as its left operand, so the first a
  // ends up below all of them.
  for (int i = 1; i < Terms; ++i)
    sum = u->binary(ScalarOperators::Add, sum, u->ref(0, UseDef_Use));
  u->assign(sum);
  u->Fn->Mode = mode;
  return u;
}

// A new visitor for each call, so nothing it gathers carries over into the next iteration. Handing
// the count to DoNotOptimize keeps the walk from being discarded as unused.
void check(SUnit &u) {
  CVisitor_Check c;
  std::shared_ptr<CNode> root = u.TU;
  c.visit_any(root, "");
  benchmark::DoNotOptimize(c.getExpressions());
}

void list(SUnit &u) {
  CVisitor_List<CExpression> l(u.TU.get(), Recursion_All);
  benchmark::DoNotOptimize(l.List.size());
}

// The builder, the mode and the side are template arguments, so each combination is a plain
// function of the state that BENCHMARK can register.
template <std::unique_ptr<SUnit> (*Make)(CFunction::EMode), CFunction::EMode Mode, bool Ours>
void Run(benchmark::State &state) {
  auto u = Make(Mode);
  // One walk before the timed loop keeps first-touch costs out of the measurement; the tree is
  // built once and reused by all iterations.
  Ours ? check(*u) : list(*u);
  for (auto _ : state)
    Ours ? check(*u) : list(*u);
}

namespace fs = std::filesystem;
namespace po = boost::program_options;

// The folder is emptied and written on the first call only; later calls just return the path.
// compileOnce asks for it before starting its clock, so the file writing is not timed.
const fs::path &programDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "zqv-bench-check";
    fs::remove_all(d);
    fs::create_directories(d);
    std::ofstream(d / "main.m") << Bench::compileProgram(1000);
    std::ofstream(d / "addsub.m") << Bench::AddSubFunction;
    return d;
  }();
  return dir;
}

// One whole compilation in this process; returns its wall time.
double compileOnce() {
  const fs::path &dir = programDir();
  // The error object and the node counter outlive a compilation, so they are reset here for
  // repeated runs in one process to start alike.
  QTVError::Error.Reset();
  QTVError::Error.ThrowOnTerminate = true;
  MatrixAST::CNode::NextId = 0;
  SOptions options;
  po::options_description general, output, optimization, debug, hidden, full;
  options.add_program_options(general, output, optimization, debug, hidden, false);
  full.add(general).add(output).add(optimization).add(debug).add(hidden);
  // These strings must stay alive until the command line is parsed, since argv holds pointers into
  // them.
  const std::string in = (dir / "main.m").string(), out = (dir / "o").string();
  const char *argv[] = {"zqv-codegen", in.c_str(), "--outdir", out.c_str()};
  po::positional_options_description positional;
  positional.add("in", 1);
  po::variables_map vm;
  po::store(po::command_line_parser(4, argv).options(full).positional(positional).run(), vm);
  NotifyOptions(vm, options);
  options.check();
  std::ostringstream discard;
  auto *coutBuf = std::cout.rdbuf(discard.rdbuf());
  auto *cerrBuf = std::cerr.rdbuf(discard.rdbuf());
  const auto start = std::chrono::steady_clock::now();
  // Stays 1 when Run ends in STerminated, so a terminated compilation is reported as a failure
  // below.
  int status = 1;
  {
    // The inner block destroys the context before the clock is read, so the wall time covers its
    // construction, initialisation, run and release, but not the option parsing above.
    CCompileContext ctx(options, ZQV_STAGE_DIR);
    QTVError::Error.Init(ctx);
    ctx.Init();
    QTVError::Error.setReport(ctx.getReport());
    try {
      status = ctx.Run();
    } catch (const QTVError::STerminated &) {
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The streams get their own buffers back before the message below is printed and before discard
  // goes out of scope.
  std::cout.rdbuf(coutBuf);
  std::cerr.rdbuf(cerrBuf);
  if (status != 0) {
    std::cerr << "bench_check: the program does not compile:\n" << discard.str();
    std::exit(1);
  }
  return wall;
}

// ours: the checker's runs inside a compilation; ref: the whole compilation.
template <bool Ours> void Compile(benchmark::State &state) {
  // An untimed compilation to warm up; it also adds to CheckSeconds, which is why the reset stands
  // inside the loop.
  compileOnce();
  for (auto _ : state) {
    CheckSeconds = 0;
    const double wall = compileOnce();
    // The two sides come from separate compilations, and their ratio is the share of the compile
    // time spent in runFinish: 0.05 s of checks in a 1 s compilation gives 0.05.
    state.SetIterationTime(Ours ? CheckSeconds : wall);
  }
}

// UseManualTime makes the library take the value given to SetIterationTime. It also lengthens the
// reported name, but the reporter keeps only the job and the side, so the pair still matches.
BENCHMARK(Compile<true>)->Name("Compile1000/ours")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Compile<false>)->Name("Compile1000/ref")->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr auto Before = CFunction::Instantiated;
constexpr auto After = CFunction::VariablesDone;

BENCHMARK(Run<wide, Before, true>)->Name("Wide/ours")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(Run<wide, Before, false>)->Name("Wide/ref")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(Run<deep, Before, true>)->Name("Deep/ours")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(Run<deep, Before, false>)->Name("Deep/ref")->Unit(benchmark::kMillisecond)->MinTime(1);
// The same tree as in the Wide pair with only the function's mode changed, so the two pairs can be
// compared directly.
BENCHMARK(Run<wide, After, true>)
    ->Name("WideTyped/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(Run<wide, After, false>)
    ->Name("WideTyped/ref")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(Run<deep, After, true>)
    ->Name("DeepTyped/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(Run<deep, After, false>)
    ->Name("DeepTyped/ref")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
