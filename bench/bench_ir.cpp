// Node trees of the intermediate representation against the same shape of
// plain std::make_shared structs: benchmarks come in pairs named
// "<job>/ours" and "<job>/ref", and the run ends with the ratio ours/ref.
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace MatrixAST;

namespace {

// A balanced sum over 2^19 constants: 2^20 - 1 expression nodes.
constexpr int Depth = 19;

std::shared_ptr<CExpression> buildOurs(int depth, double &v) {
  if (depth == 0)
    return make_node<CConstantDouble>(CPos(), v++);
  auto a = buildOurs(depth - 1, v);
  auto b = buildOurs(depth - 1, v);
  return MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, a, b);
}

// The reference: id, parent link, children and a value per node.
struct SPlain {
  int32_t Id = 0;
  std::weak_ptr<SPlain> Parent;
  std::vector<std::shared_ptr<SPlain>> Child;
  double Value = 0;
};

int32_t PlainIds = 0;

std::shared_ptr<SPlain> buildRef(int depth, double &v) {
  auto n = std::make_shared<SPlain>();
  n->Id = ++PlainIds;
  if (depth == 0) {
    n->Value = v++;
    return n;
  }
  for (int i = 0; i < 2; ++i) {
    auto c = buildRef(depth - 1, v);
    c->Parent = n;
    n->Child.push_back(std::move(c));
  }
  return n;
}

std::shared_ptr<SPlain> cloneRef(const SPlain &s) {
  auto n = std::make_shared<SPlain>();
  n->Id = ++PlainIds;
  n->Value = s.Value;
  n->Child.reserve(s.Child.size());
  for (auto &c : s.Child) {
    auto k = cloneRef(*c);
    k->Parent = n;
    n->Child.push_back(std::move(k));
  }
  return n;
}

// Each job builds and drops one tree first, so that both sides run with
// warm memory (the heap's and the node pool's).
void Build_ours(benchmark::State &state) {
  {
    double w = 0;
    buildOurs(Depth, w);
  }
  for (auto _ : state) {
    double v = 0;
    auto t = buildOurs(Depth, v);
    benchmark::DoNotOptimize(t.get());
  }
}
void Build_ref(benchmark::State &state) {
  {
    double w = 0;
    buildRef(Depth, w);
  }
  for (auto _ : state) {
    double v = 0;
    auto t = buildRef(Depth, v);
    benchmark::DoNotOptimize(t.get());
  }
}

void Clone_ours(benchmark::State &state) {
  double v = 0;
  auto t = buildOurs(Depth, v);
  MatrixAST::clone(t);
  for (auto _ : state) {
    auto c = MatrixAST::clone(t);
    benchmark::DoNotOptimize(c.get());
  }
}
void Clone_ref(benchmark::State &state) {
  double v = 0;
  auto t = buildRef(Depth, v);
  cloneRef(*t);
  for (auto _ : state) {
    auto c = cloneRef(*t);
    benchmark::DoNotOptimize(c.get());
  }
}

BENCHMARK(Build_ours)->Name("Build/ours")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Build_ref)->Name("Build/ref")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Clone_ours)->Name("Clone/ours")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Clone_ref)->Name("Clone/ref")->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
