// A compile context with the built-in registry loaded, for tests that build
// built-in calls by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"

struct BuiltinTest : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CMatrixFuncContainer> Reg;
  std::vector<std::shared_ptr<MatrixAST::CVariable>> Vars;

  void SetUp() override {
    std::filesystem::path dir =
        std::filesystem::path(ZQV_TEST_BINARY_DIR) /
        ("builtins-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()));
    std::filesystem::create_directories(dir);
    Options.In = (dir / "t.m").string();
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    QTVError::Error.Init(*Ctx);
    Ctx->Init();
    Reg = Ctx->getFuncContainer();
  }

  static MatrixAST::CPos pos() {
    return MatrixAST::CPos(std::make_shared<std::string>("t.m"), MatrixAST::SLineCol(2, 3),
                           MatrixAST::SLineCol(2, 9));
  }

  // A call of a built-in with the given arguments, as the front end makes it.
  std::shared_ptr<MatrixAST::CExpression>
  call(MatrixAST::ELanguage lang, const std::string &name,
       std::vector<std::shared_ptr<MatrixAST::CExpression>> args, unsigned nOut = 1) {
    std::vector<std::shared_ptr<MatrixAST::CParameterExpression>> params;
    for (auto &a : args)
      params.push_back(
          MatrixAST::make_node<MatrixAST::CParameterExpression>(a->Pos, a, MatrixAST::InOut_In));
    return Reg->GetBuiltinFunc(lang, MatrixAST::make_constdbl(pos(), 0.0), name, params, nOut);
  }
  // The expression as an operator node; a failure names its class.
  static std::shared_ptr<MatrixAST::COperator> op(std::shared_ptr<MatrixAST::CExpression> e) {
    auto n = std::dynamic_pointer_cast<MatrixAST::COperator>(e);
    EXPECT_TRUE(n) << (e ? e->getClassName() : "null");
    return n;
  }
};
