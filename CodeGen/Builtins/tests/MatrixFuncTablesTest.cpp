// The registered built-in tables: which calls resolve, and what they build.
#include <gtest/gtest.h>

#include <filesystem>

#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/Builtins/FuncDisp.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

struct Tables : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CMatrixFuncContainer> Reg;
  std::vector<std::shared_ptr<CVariable>> Vars;

  void SetUp() override {
    fs::path dir = fs::path(ZQV_TEST_BINARY_DIR) / "tables";
    fs::create_directories(dir);
    Options.In = (dir / "t.m").string();
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    QTVError::Error.Init(*Ctx);
    Ctx->Init();
    Reg = Ctx->getFuncContainer();
  }

  static CPos pos() {
    return CPos(std::make_shared<std::string>("t.m"), SLineCol(2, 3), SLineCol(2, 9));
  }
  std::shared_ptr<CExpression> x() {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setConstDimension(2, 2);
    return r;
  }
  std::shared_ptr<CExpression> call(ELanguage lang, const std::string &name,
                                    std::vector<std::shared_ptr<CExpression>> args,
                                    unsigned nOut = 1) {
    std::vector<std::shared_ptr<CParameterExpression>> params;
    for (auto &a : args)
      params.push_back(make_node<CParameterExpression>(a->Pos, a, InOut_In));
    return Reg->GetBuiltinFunc(lang, make_constdbl(pos(), 0.0), name, params, nOut);
  }
  // The call a one-element matrix wraps, or the expression itself.
  static std::shared_ptr<CExpression> unwrap(std::shared_ptr<CExpression> e) {
    if (auto m = std::dynamic_pointer_cast<CMatrix>(e))
      return m->Data.ptr();
    return e;
  }
};

TEST_F(Tables, DisplayAndText) {
  for (auto lang : {Language_Matlab, Language_Scilab}) {
    auto d = std::dynamic_pointer_cast<COperator>(call(lang, "disp", {x()}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Name, "func_disp");
    auto op = std::dynamic_pointer_cast<CFunc_Disp>(d->Op);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->ShownName, "");
    EXPECT_EQ(op->name, "disp");
    EXPECT_EQ(int(op->Kind), 2);
    EXPECT_EQ(op->GetSideEffects(), SideEffects_Yes);
  }
  // The implicit display names the variable.
  auto implicit = MatrixFunc::makefunc_disp(pos(), "x", x());
  EXPECT_EQ(std::static_pointer_cast<CFunc_Disp>(implicit->Op)->ShownName, "x");
  EXPECT_EQ(implicit->Name, "func_disp");
  EXPECT_EXIT(call(Language_Matlab, "disp", {x(), x()}), ::testing::ExitedWithCode(6),
              "function disp: Function with 2 parameters not supported");

  auto m = std::dynamic_pointer_cast<COperator>(call(Language_Matlab, "num2str", {x()}));
  auto s = std::dynamic_pointer_cast<COperator>(call(Language_Scilab, "mtlb_num2str", {x()}));
  ASSERT_TRUE(m && s);
  EXPECT_EQ(m->Name, "func_num2str");
  EXPECT_EQ(s->Name, "func_num2str");
  EXPECT_TRUE(std::dynamic_pointer_cast<CFunc_Num2Str>(s->Op));
  // Each language has only its own name.
  EXPECT_EQ(call(Language_Scilab, "num2str", {x()}), nullptr);
  EXPECT_EQ(call(Language_Matlab, "argn", {make_constdbl(pos(), 1)}), nullptr);
  EXPECT_EXIT(call(Language_Matlab, "num2str", {x(), x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, LibraryCalls) {
  struct {
    const char *name, *func, *header;
    bool result;
    uint32_t kind;
  } rows[] = {
      {"tic", "ZQV_tic", "zqv_codegen_time.h", false, 0},
      {"toc", "ZQV_toc", "zqv_codegen_time.h", true, CDataType::DataType_Float},
      {"zqv_rdtsc", "ZQV_rdtsc", "zqv_codegen_tsc.h", true, CDataType::DataType_Int},
      {"rdl_rdtsc", "ZQV_rdtsc", "zqv_codegen_tsc.h", true, CDataType::DataType_Int},
  };
  for (auto &r : rows) {
    for (auto lang : {Language_Matlab, Language_Scilab}) {
      auto e = call(lang, r.name, {});
      ASSERT_TRUE(e) << r.name;
      EXPECT_EQ(std::dynamic_pointer_cast<CMatrix>(e) != nullptr, r.result) << r.name;
      auto lib = std::dynamic_pointer_cast<CFuncCallLibrary>(unwrap(e));
      ASSERT_TRUE(lib) << r.name;
      EXPECT_EQ(lib->Name, r.func);
      EXPECT_EQ(lib->CalleeSideEffects, SideEffects_Yes);
      ASSERT_EQ(lib->ParamOut.size(), r.result ? 1u : 0u) << r.name;
      if (r.result)
        EXPECT_EQ(lib->ParamOut[0]->getDT().Type, r.kind);
      bool header = false;
      for (auto &f : lib->Files)
        header = header || f.first.Path.filename() == r.header;
      EXPECT_TRUE(header) << r.name;
    }
  }
  EXPECT_EXIT(call(Language_Matlab, "tic", {x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, ExitPassesItsCode) {
  auto plain = std::dynamic_pointer_cast<CFuncCallLibrary>(call(Language_Matlab, "exit", {}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Name, "exit");
  ASSERT_EQ(plain->ParamIn.size(), 1u);
  // No argument: success.
  EXPECT_EQ(get_constant(plain->ParamIn[0]->Exp.ptr())->getDouble(), 0);
  EXPECT_EQ(plain->ParamIn[0]->getDT().Type, CDataType::DataType_Int);
  EXPECT_EQ(plain->ParamIn[0]->getDT().Bits, 0);
  bool stdlib = false;
  for (auto &f : plain->Files)
    stdlib = stdlib || (f.first.Path == "stdlib.h" && f.first.Directory == EQTVDirectory::system);
  EXPECT_TRUE(stdlib);
  auto coded = std::dynamic_pointer_cast<CFuncCallLibrary>(
      call(Language_Scilab, "exit", {make_constdbl(pos(), 3)}));
  ASSERT_TRUE(coded);
  EXPECT_EQ(get_constant(coded->ParamIn[0]->Exp.ptr())->getDouble(), 3);
  EXPECT_EXIT(call(Language_Matlab, "exit", {x(), x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, ArgumentCounts) {
  auto kindOf = [](const std::shared_ptr<CExpression> &e) {
    auto s = std::dynamic_pointer_cast<CFuncCallSpecial>(e);
    EXPECT_TRUE(s);
    if (!s)
      return -1;
    EXPECT_EQ(s->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
    EXPECT_EQ(s->getDT().Type, CDataType::DataType_Float);
    EXPECT_EQ(s->CalleeSideEffects, SideEffects_No);
    return int(s->Kind);
  };
  for (auto lang : {Language_Matlab, Language_Scilab}) {
    EXPECT_EQ(kindOf(call(lang, "nargin", {})), 50);
    EXPECT_EQ(kindOf(call(lang, "nargout", {})), 51);
  }
  EXPECT_EQ(kindOf(call(Language_Scilab, "argn", {make_constdbl(pos(), 1)})), 51);
  EXPECT_EQ(kindOf(call(Language_Scilab, "argn", {make_constdbl(pos(), 2)})), 50);
  EXPECT_EXIT(call(Language_Scilab, "argn", {make_constdbl(pos(), 3)}),
              ::testing::ExitedWithCode(28), "argn function: Invalid parameter 1");
  EXPECT_EXIT(call(Language_Scilab, "argn", {x()}), ::testing::ExitedWithCode(27),
              "argn function: Expecting parameter 1 to be constant");
}

TEST_F(Tables, EndPosition) {
  CPos p = MatrixFunc::getEndPos(pos());
  EXPECT_EQ(p.Begin.Line, 2u);
  EXPECT_EQ(p.Begin.Col, 8);
  EXPECT_EQ(p.End.Col, 8);
  EXPECT_EQ(*p.File, "t.m");
}

} // namespace
