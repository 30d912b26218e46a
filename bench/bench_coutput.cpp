// C output of a lowered unit of 10,000 statements (assignments over scalar
// doubles with sums, products and comparisons inside while loops) written
// to a file by CPassCOutput::outputFile, against `gcc -std=c99
// -fsyntax-only` of the written file, in the same run. Job "COutput":
// ours/ref.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/DataType.h"

namespace fs = std::filesystem;
using namespace MatrixAST;

namespace {

const int Statements = 10000;

struct SUnit {
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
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
    s->TU = make_node<CTranslationUnit>(s->Opt);
    auto fn = make_node<CFunction>(CPos());
    s->TU->InstFunc->insertFunc(fn);
    const CPos pos = CPos::create("t.m");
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
    auto use = [&](int k) {
      auto r = make_node<CVariableRef>(pos, vars[k % 16], UseDef_Use);
      r->Format->DataType = d;
      return r;
    };
    auto op = [&](ScalarOperators::CBinaryOp *o, std::shared_ptr<CExpression> x,
                  std::shared_ptr<CExpression> y, const CDataType &t) {
      auto n = MatrixOperators::makeop_scalar_binary_noopt(pos, o, x, y);
      n->Format->DataType = t;
      n->Format->Size.setType(CSize::SizeType_Scalar);
      return n;
    };
    auto block = fn->Body;
    std::shared_ptr<CBlock> inner;
    for (int k = 0; k < Statements; ++k) {
      if (k % 50 == 0) {
        inner = make_node<CBlock>(pos);
        auto cond =
            op(ScalarOperators::Less, use(k), make_node<CConstantDouble>(pos, 0.5 * k, &d), b);
        auto loop = make_node<CWhileStatement>(pos, cond, inner);
        loop->Cond = make_node<CCondStatement>(pos, cond);
        block->Statements.push_back(loop);
      }
      auto rhs =
          op(ScalarOperators::Add,
             op(ScalarOperators::Mul, use(k + 1), make_node<CConstantDouble>(pos, 1.25, &d), d),
             op(ScalarOperators::Sub, use(k + 2), use(k + 3), d), d);
      inner->Statements.push_back(
          make_node<CAssignStatement>(pos, make_node<CAssignExpression>(pos, use(k), rhs), false));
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
  for (auto _ : state)
    CPassCOutput(*u.Ctx, implOptions()).outputFile(u.TU, CQTVPath(EQTVDirectory::out, "t.c"));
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

} // namespace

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
