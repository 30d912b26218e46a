// Dead-code elimination (mark, sweep and parameter removal) on generated
// SSA programs of 2,000 and 20,000 statements, each against a read-only
// walk of the same tree in the same run. The programs mix assignments,
// while loops, ifs and calls with effects; a quarter of the statements are
// dead. The ratio at 20,000 over the ratio at 2,000 is the growth of the
// cost per statement. Benchmarks come in pairs "<job>/ours" and "<job>/ref".
#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace MatrixAST;

namespace {

struct SProgram {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  flowtest::CTree T;
  size_t Statements = 0;
};

std::shared_ptr<CExpression> add(std::shared_ptr<CExpression> a, double c) {
  return MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, a,
                                                     make_constdbl(CPos(), c));
}

// Groups of four statements: x = y + 1; d = x * 2 (never read); an if or a
// while over y; a call that prints y.
std::unique_ptr<SProgram> build(int statements) {
  auto p = std::make_unique<SProgram>();
  auto &t = p->T;
  p->TU->InstFunc->insertFunc(t.Fn);
  auto x = t.var("x"), y = t.var("y"), d = t.var("d");
  t.body({t.assign("init", y, 1.0)});
  for (int g = 0; g < statements / 4; ++g) {
    auto call =
        make_node<CFuncCallLibrary>(t.pos(), std::string("show"), CQTVPath(), SideEffects_Yes);
    call->addParamIn(t.use(y));
    std::shared_ptr<CStatement> flow;
    if (g % 2)
      flow = t.ifStmt("c", t.use(x), t.block({t.assign("a", y, add(t.use(x), 1))}));
    else
      flow = t.whileStmt("w", t.use(y), t.block({t.assign("b", y, add(t.use(y), -1))}));
    t.body({t.assign("x", x, add(t.use(y), 1)), t.assign("d", d, add(t.use(x), 2)), flow,
            make_node<CExpressionStatement>(t.pos(), call, false)});
  }
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
  std::ostringstream quiet;
  CMakeSSA(quiet).processFunction(t.Fn);
  return p;
}

void dce(benchmark::State &state, int statements) {
  for (auto _ : state) {
    state.PauseTiming();
    auto p = build(statements);
    state.ResumeTiming();
    CPassOptimize_DeadCode_MarkSweep().start(p->TU);
    state.PauseTiming();
    // The dead quarter must be gone.
    CVisitor_List<CAssignStatement> left(p->T.Fn.get(), Recursion_All);
    for (auto &a : left.List)
      if (a->Exp && a->Exp->getLeftVar() && a->Exp->getLeftVar()->getVar()->Name == "d")
        state.SkipWithError("a dead assignment stayed");
    p.reset();
    state.ResumeTiming();
  }
}

void walk(benchmark::State &state, int statements) {
  for (auto _ : state) {
    state.PauseTiming();
    auto p = build(statements);
    state.ResumeTiming();
    CVisitor_List<CNode> list(p->TU.get(), Recursion_All);
    benchmark::DoNotOptimize(list.List.size());
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
}

void Small_ours(benchmark::State &s) { dce(s, 2000); }
void Small_ref(benchmark::State &s) { walk(s, 2000); }
void Large_ours(benchmark::State &s) { dce(s, 20000); }
void Large_ref(benchmark::State &s) { walk(s, 20000); }

BENCHMARK(Small_ours)->Name("DCE2000/ours")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(Small_ref)->Name("DCE2000/ref")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(Large_ours)->Name("DCE20000/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Large_ref)->Name("DCE20000/ref")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
