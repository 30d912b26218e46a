// Constant propagation over a function in which nothing folds, against a
// read-only walk of the same tree that lists its expressions. Benchmarks
// come in pairs named "<job>/ours" and "<job>/ref"; the run ends with the
// ratio ours/ref.
#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <vector>

using namespace MatrixAST;

namespace {

// y = a + b * c, eight nodes per statement (formats not counted).
constexpr int Statements = 12500;

std::shared_ptr<CFunction> buildFunction() {
  auto f = make_node<CFunction>(CPos::create("bench.m"));
  std::vector<std::shared_ptr<CVariable>> vars;
  for (const char *n : {"a", "b", "c", "y"}) {
    auto v = make_node<CVariable>(CPos(), n);
    v->Format->Size.setType(CSize::SizeType_Scalar);
    vars.push_back(v);
  }
  auto ref = [&](int i, EUseDef kind) {
    auto r = make_node<CVariableRef>(CPos(), vars[i], kind);
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  };
  for (int i = 0; i < Statements; ++i) {
    auto mul = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Mul,
                                                           ref(1, UseDef_Use), ref(2, UseDef_Use));
    auto sum = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add,
                                                           ref(0, UseDef_Use), mul);
    f->Body->Statements.push_back(make_assignstatement(CPos(), ref(3, UseDef_Def), sum, false));
  }
  return f;
}

void Walk_ours(benchmark::State &state) {
  auto f = buildFunction();
  CPassConstPropagation pass(std::cerr, false);
  pass.start(f);
  for (auto _ : state)
    pass.start(f);
  benchmark::DoNotOptimize(f.get());
}

void Walk_ref(benchmark::State &state) {
  auto f = buildFunction();
  CVisitor_List<CExpression> warm(f.get(), Recursion_All);
  for (auto _ : state) {
    CVisitor_List<CExpression> list(f.get(), Recursion_All);
    benchmark::DoNotOptimize(list.List.size());
  }
}

BENCHMARK(Walk_ours)->Name("ConstProp/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Walk_ref)->Name("ConstProp/ref")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
