// A compile context in a scratch folder of its own and a propagation pass
// ready to run, for tests that build records and trees by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Propagation/PassSCC.h"

struct SCCPassTest : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::unique_ptr<CPassSCC> Pass;
  std::filesystem::path Dir;

  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("scc-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
    Options.In = (Dir / "t.m").string();
    Options.OutDir = Dir.string();
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    Ctx->Init();
    Pass = std::make_unique<CPassSCC>(*Ctx);
    Pass->InitRun();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  CPassSCC::CExpInfoContainer &root() { return *Pass->getRootContainer(); }
};
