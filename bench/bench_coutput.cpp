// C output of a lowered unit of 10,000 statements (assignments over scalar
// doubles with sums, products and comparisons inside while loops; one in
// twenty calls abs or mod, whose helpers the file defines), sorted and written
// to a file by CPassCOutput::outputFile, against `gcc -std=c99
// -fsyntax-only` of the written file, in the same run. Job "COutput":
// ours/ref. Job "Map": the position map of that file (CReport::OutputMap,
// with the file registered in a report), against outputFile writing it with
// positions for that report.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/COutput/PassCOutputSortVars.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Types/DataType.h"

namespace fs = std::filesystem;
using namespace MatrixAST;

namespace {

const int Statements = 10000;

struct SUnit {
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  // The same options with a report, for the map.
  std::unique_ptr<CCompileContext> MapCtx;
  std::shared_ptr<CTranslationUnit> TU;
  fs::path Dir;
};

SUnit &unit() {
  static SUnit *u = [] {
    auto *s = new SUnit;
    s->Opt.OutLanguage->set("c99");
    s->Dir = fs::temp_directory_path() / ("zqv_bench_coutput_" + std::to_string(::getpid()));
    fs::create_directories(s->Dir);
    s->Opt.OutDir = s->Dir.string();
    s->Ctx = std::make_unique<CCompileContext>(s->Opt, fs::path(ZQV_STAGE_DIR));
    s->MapCtx = std::make_unique<CCompileContext>(s->Opt, fs::path(ZQV_STAGE_DIR));
    s->MapCtx->Init();
    s->TU = make_node<CTranslationUnit>(s->Opt);
    auto fn = make_node<CFunction>(CPos());
    s->TU->InstFunc->insertFunc(fn);
    const CPos pos = CPos::create("t.m");
    // Every statement of its own source line, each operand of its own
    // extent, as a parsed program gives them.
    std::string source;
    for (int k = 0; k < Statements; ++k)
      source += "v0 = v1 * 1.25 + (v2 - v3);\n";
    s->MapCtx->getReport()->AddInFile(*pos.File, "t.m", source);
    auto at = [&](int k, int c1, int c2) {
      return CPos(pos.File, SLineCol(uint64_t(k) + 1, c1), SLineCol(uint64_t(k) + 1, c2));
    };
    CDataType d = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
    CDataType b = CDataType().set(CDataType::DataType_Bool, 8, false, false, -1);
    std::vector<std::shared_ptr<CVariable>> vars;
    for (int k = 0; k < 16; ++k) {
      auto v = make_node<CVariable>(pos, "v" + std::to_string(k));
      v->getDT() = d;
      v->getSize().setType(CSize::SizeType_Scalar);
      fn->Body->Variables->insert(v);
      vars.push_back(v);
    }
    auto use = [&](int k, const CPos &p) {
      auto r = make_node<CVariableRef>(p, vars[k % 16], UseDef_Use);
      r->Format->DataType = d;
      return r;
    };
    auto op = [&](const CPos &p, ScalarOperators::CBinaryOp *o, std::shared_ptr<CExpression> x,
                  std::shared_ptr<CExpression> y, const CDataType &t) {
      auto n = MatrixOperators::makeop_scalar_binary_noopt(p, o, x, y);
      n->Format->DataType = t;
      n->Format->Size.setType(CSize::SizeType_Scalar);
      return n;
    };
    auto block = fn->Body;
    std::shared_ptr<CBlock> inner;
    for (int k = 0; k < Statements; ++k) {
      if (k % 50 == 0) {
        inner = make_node<CBlock>(pos);
        auto cond = op(pos, ScalarOperators::Less, use(k, pos),
                       make_node<CConstantDouble>(pos, 0.5 * k, &d), b);
        auto loop = make_node<CWhileStatement>(pos, cond, inner);
        loop->Cond = make_node<CCondStatement>(pos, cond);
        block->Statements.push_back(loop);
      }
      std::shared_ptr<CExpression> rhs =
          op(at(k, 6, 27), ScalarOperators::Add,
             op(at(k, 6, 15), ScalarOperators::Mul, use(k + 1, at(k, 6, 8)),
                make_node<CConstantDouble>(at(k, 11, 15), 1.25, &d), d),
             op(at(k, 19, 26), ScalarOperators::Sub, use(k + 2, at(k, 19, 21)),
                use(k + 3, at(k, 24, 26)), d),
             d);
      // One statement in twenty calls a helper, which is written with the
      // file: abs and mod by turns.
      if (k % 20 == 10) {
        if (k % 40 == 10) {
          auto n =
              MatrixOperators::makeop_scalar_unary_noopt(at(k, 6, 27), ScalarOperators::Abs, rhs);
          n->Format->DataType = d;
          n->Format->Size.setType(CSize::SizeType_Scalar);
          rhs = n;
        } else {
          rhs = op(at(k, 6, 27), ScalarOperators::Mod, rhs,
                   make_node<CConstantDouble>(at(k, 11, 15), 4.0, &d), d);
        }
      }
      inner->Statements.push_back(make_node<CAssignStatement>(
          at(k, 1, 28), make_node<CAssignExpression>(at(k, 1, 27), use(k, at(k, 1, 3)), rhs),
          false));
    }
    return s;
  }();
  return *u;
}

CPassCOutput::SLocalOptions implOptions() {
  CPassCOutput::SLocalOptions o;
  o.FileName = "t.c";
  o.OutputFile = "<default>";
  o.bHeader = false;
  return o;
}

void COutput_ours(benchmark::State &state) {
  SUnit &u = unit();
  for (auto _ : state) {
    // The phase sorts every scope's variables before it writes.
    CPassCOutput_SortVars().start(u.TU);
    CPassCOutput(*u.Ctx, implOptions()).outputFile(u.TU, CQTVPath(EQTVDirectory::out, "t.c"));
  }
}

void COutput_ref(benchmark::State &state) {
  SUnit &u = unit();
  CPassCOutput(*u.Ctx, implOptions()).outputFile(u.TU, CQTVPath(EQTVDirectory::out, "t.c"));
  std::string lib = (fs::path(ZQV_STAGE_DIR) / "CodeGenLib").string();
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    Bench::RunChild({"gcc", "-std=c99", "-fsyntax-only", "-I" + lib, (u.Dir / "t.c").string()},
                    wall, cpu);
    state.SetIterationTime(wall);
  }
}

// The map walks the tree that the file was written from, with its
// positions, once; so does the writing (after building it).
void Map_ours(benchmark::State &state) {
  SUnit &u = unit();
  CPassCOutput(*u.MapCtx, implOptions()).outputFile(u.TU, CQTVPath(EQTVDirectory::out, "t.c"));
  CReport &report = *u.MapCtx->getReport();
  auto file = report.GetOutFile(CQTVPath(EQTVDirectory::out, "t.c").format());
  size_t entries = 0;
  for (auto _ : state) {
    CQBAnyVar map = report.OutputMap(file);
    entries = map("MMap").getCount();
    benchmark::DoNotOptimize(map);
  }
  state.counters["entries"] = double(entries);
}

void Map_ref(benchmark::State &state) {
  SUnit &u = unit();
  for (auto _ : state)
    CPassCOutput(*u.MapCtx, implOptions()).outputFile(u.TU, CQTVPath(EQTVDirectory::out, "t.c"));
}

} // namespace

BENCHMARK(Map_ours)->Name("Map/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Map_ref)->Name("Map/ref")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(COutput_ours)->Name("COutput/ours")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(COutput_ref)
    ->Name("COutput/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);

int main(int argc, char **argv) {
  int rc = Bench::RunRatioBenchmarks(argc, argv);
  fs::remove_all(unit().Dir);
  return rc;
}
