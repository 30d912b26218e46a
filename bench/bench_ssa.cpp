// Basic blocks, control-flow graph and SSA form of one generated function
// of 10^4 statements in nested ifs and loops, against a read-only walk of
// the same tree: benchmarks come in pairs named "<job>/ours" and
// "<job>/ref", and the run ends with the ratio ours/ref.
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace MatrixAST;

namespace {

// The budget that CGenerator::Count runs against. It can be passed by up to four: a block that
// reaches 10000 at depth 4 still has four enclosing statements, which count themselves after their
// bodies are built.
constexpr int Statements = 10000;
constexpr int Vars = 16;

// Statements in runs of assignments, with an if/else, a while loop or a
// for loop every few statements, nested up to four levels.
class CGenerator {
public:
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos());
  std::vector<std::shared_ptr<CVariable>> V;
  std::shared_ptr<CVariable> Range;
  int Count = 0;
  // A fixed start value, so every run measures the same tree.
  uint32_t Seed = 1;

  // Builds the function: sixteen scalar variables, one assignment of 1 to each, then random
  // statements up to the budget. The sixteen assignments count towards it, and they give each
  // variable a definition ahead of all its uses.
  CGenerator() {
    for (int i = 0; i < Vars; ++i) {
      auto v = Fn->Body->Variables->insert(CPos(), "v" + std::to_string(i));
      v->Scalar = true;
      v->getDT() = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
      v->getSize().setType(CSize::SizeType_Scalar);
      V.push_back(v);
    }
    // Not part of V, so pick() cannot return it: r is read as the range of the for loops and no
    // statement assigns it.
    Range = Fn->Body->Variables->insert(CPos(), "r");
    for (auto &v : V)
      Fn->Body->Statements.push_back(assign(v, make_constdbl(CPos(), 1)));
    while (Count < Statements)
      fill(*Fn->Body, 0);
  }

private:
  // A linear congruential generator; the unsigned product wraps modulo 2^32, which is well
  // defined. The low bits of such a sequence repeat after a short period, hence the shift by 8
  // wherever a value is drawn.
  uint32_t next() { return Seed = Seed * 1103515245u + 12345u; }
  std::shared_ptr<CVariable> pick() { return V[(next() >> 8) % Vars]; }
  std::shared_ptr<CExpression> use(const std::shared_ptr<CVariable> &v) {
    return make_node<CVariableRef>(CPos(), v, UseDef_Use);
  }
  std::shared_ptr<CStatement> assign(const std::shared_ptr<CVariable> &v,
                                     std::shared_ptr<CExpression> e) {
    ++Count;
    return make_assignstatement(CPos(), make_node<CVariableRef>(CPos(), v, UseDef_Def), e, false);
  }
  std::shared_ptr<CBlock> block(int depth) {
    auto b = make_node<CBlock>(CPos());
    fill(*b, depth + 1);
    return b;
  }
  // Appends 4 to 8 statements, fewer once the budget is used up, so a nested block may stay empty.
  // The first draw is 1103527590; shifted by 8 it is 4310654, which is 4 modulo 5, so the first
  // call aims at 8 statements.
  void fill(CBlock &b, int depth) {
    const int n = 4 + int((next() >> 8) % 5);
    for (int i = 0; i < n && Count < Statements; ++i) {
      // Above depth 4, three of eight values open a nested statement and the other five give an
      // assignment. At depth 4 the kind is fixed at 0, which ends the recursion through block().
      const int kind = depth >= 4 ? 0 : int((next() >> 8) % 8);
      auto a = pick(), c = pick();
      switch (kind) {
      case 1: {
        auto s = make_node<CIfStatement>(CPos());
        s->AddIf(CPos(), use(c), block(depth));
        s->AddElse(CPos(), block(depth));
        ++Count;
        b.Statements.push_back(s);
        break;
      }
      case 2:
        ++Count;
        b.Statements.push_back(make_node<CWhileStatement>(CPos(), use(c), block(depth)));
        break;
      case 3:
        ++Count;
        b.Statements.push_back(
            make_node<CForStatement>(CPos(), CPos(), make_node<CVariableRef>(CPos(), a, UseDef_Def),
                                     use(Range), block(depth)));
        break;
      default:
        // Just one argument draws a random number, so the unspecified order of argument evaluation
        // cannot change the generated program.
        b.Statements.push_back(assign(a, MatrixOperators::makeop_comp_binary(
                                             CPos(), ScalarOperators::Add, use(c), use(pick()))));
      }
    }
  }
};

// The reference work: counts a node, then lets accept carry the walk on below it.
class CWalk : public CNodeVisitor {
public:
  size_t Nodes = 0;
  void visit(CNode *node, const char *) override {
    ++Nodes;
    node->accept(this);
  }
};

// Generated once, at the first call. Both benchmarks work on clones, because the measured phases
// change the tree they are given.
const std::shared_ptr<CFunction> &source() {
  static CGenerator gen;
  return gen.Fn;
}

void SSA_ours(benchmark::State &state) {
  SOptions options;
  CCompileContext ctx(options, ".");
  for (auto _ : state) {
    state.PauseTiming();
    auto fn = MatrixAST::clone(source());
    state.ResumeTiming();
    std::shared_ptr<CNode> n = fn;
    // The order is fixed: the control-flow graph links the basic blocks built here, and the SSA
    // form is derived from that graph.
    CVisitor_BuildBB().visit(n, "");
    CPassBuildCFG().startFunction(fn);
    CPassMakeSSA(ctx, false, true).startFunction(fn);
    state.PauseTiming();
    fn.reset();
    state.ResumeTiming();
  }
}

void SSA_ref(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fn = MatrixAST::clone(source());
    state.ResumeTiming();
    CWalk w;
    w.visit_any(fn.get(), "");
    // Makes the count an observable result, so the compiler cannot drop the walk.
    benchmark::DoNotOptimize(w.Nodes);
    state.PauseTiming();
    fn.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(SSA_ours)->Name("SSA/ours")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(SSA_ref)->Name("SSA/ref")->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
