// Constant propagation over a function in which nothing folds, against a
// read-only walk of the same tree that lists its expressions; and the
// folding of one size_t chain i + 1 + 1 + ... of 1000 terms against ten
// chains of 100 terms (the ratio is the cost per term, long against
// short). Benchmarks come in pairs named "<job>/ours" and "<job>/ref"; the
// run ends with the ratio ours/ref.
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

// Every operand is a variable, so there are no constants to combine, and repeated passes meet a
// tree of unchanged size: 12,500 statements of eight nodes, or 100,000 nodes.
std::shared_ptr<CFunction> buildFunction() {
  auto f = make_node<CFunction>(CPos::create("bench.m"));
  std::vector<std::shared_ptr<CVariable>> vars;
  // The position in this list is the index used by ref below: 0 to 2 are the operands a, b and c,
  // 3 is the target y.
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
  // A first run outside the timing, so the loop measures the pass on a tree it has already been
  // over.
  pass.start(f);
  for (auto _ : state)
    pass.start(f);
  benchmark::DoNotOptimize(f.get());
}

void Walk_ref(benchmark::State &state) {
  auto f = buildFunction();
  // The counterpart of the untimed first pass in Walk_ours.
  CVisitor_List<CExpression> warm(f.get(), Recursion_All);
  for (auto _ : state) {
    CVisitor_List<CExpression> list(f.get(), Recursion_All);
    benchmark::DoNotOptimize(list.List.size());
  }
}

// y = i + 1 + 1 + ... (terms ones), size_t throughout.
std::shared_ptr<CFunction> buildChain(int terms, int chains) {
  auto f = make_node<CFunction>(CPos::create("bench.m"));
  const CDataType sz = CDataType().setSizeType();
  auto i = make_node<CVariable>(CPos(), "i");
  auto y = make_node<CVariable>(CPos(), "y");
  for (auto &v : {i, y})
    v->Format->Size.setType(CSize::SizeType_Scalar);
  auto ref = [&](const std::shared_ptr<CVariable> &v, EUseDef kind) {
    auto r = make_node<CVariableRef>(CPos(), v, kind);
    r->getSize().setType(CSize::SizeType_Scalar);
    r->getDT() = sz;
    return r;
  };
  // Each chain is a separate assignment to y that starts again from i. With terms = 3 it is ((i +
  // 1) + 1) + 1, which should fold to i + 3.
  for (int c = 0; c < chains; ++c) {
    std::shared_ptr<CExpression> e = ref(i, UseDef_Use);
    for (int t = 0; t < terms; ++t) {
      auto n = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, e,
                                                           make_const(CPos(), 1.0, sz));
      n->getDT() = sz;
      n->getSize().setType(CSize::SizeType_Scalar);
      e = n;
    }
    f->Body->Statements.push_back(make_assignstatement(CPos(), ref(y, UseDef_Def), e, false));
  }
  return f;
}

void foldChains(benchmark::State &state, int terms, int chains) {
  CPassConstPropagation pass(std::cerr, false);
  std::shared_ptr<CFunction> f;
  for (auto _ : state) {
    // The pass rewrites the tree, and a folded chain would leave nothing to fold, so each
    // iteration gets a new one. Building it, and releasing the previous one through the assignment
    // to f, happens while the clock is stopped.
    state.PauseTiming();
    f = buildChain(terms, chains);
    state.ResumeTiming();
    pass.start(f);
    benchmark::DoNotOptimize(f.get());
  }
  // Each chain must have become i + terms.
  auto *st = dynamic_cast<CAssignStatement *>(f->Body->Statements.begin()->get());
  // A failed cast gives null, which carries through to c, so an unexpected shape ends in the error
  // below instead of a bad access. Only the first statement of the last iteration is examined.
  auto *sum = st ? dynamic_cast<COperator *>(st->Exp->Right.get()) : nullptr;
  auto *c =
      sum && sum->Child.size() == 2 ? dynamic_cast<CConstantReal *>(sum->Child[1].get()) : nullptr;
  if (!c || c->getDouble() != terms || !dynamic_cast<CVariableRef *>(sum->Child[0].get()))
    state.SkipWithError("the chain did not fold to one addition");
}

// Both sides fold 1000 additions in total, so a cost linear in the chain length gives a ratio near
// 1. A quadratic one would give about 10: 1000 * 1000 against 10 * 100 * 100. A run marked by
// SkipWithError is left out by the reporter, and then no ratio is printed for the pair.
void Chain_ours(benchmark::State &state) { foldChains(state, 1000, 1); }
void Chain_ref(benchmark::State &state) { foldChains(state, 100, 10); }

BENCHMARK(Walk_ours)->Name("ConstProp/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Walk_ref)->Name("ConstProp/ref")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Chain_ours)->Name("SizeChain/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Chain_ref)->Name("SizeChain/ref")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
