// A compile context over a scratch folder of the test's own, for tests that
// compile small programs written from text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"

// The folder `area`/<running test's name> below `root`, made empty: a rerun
// never sees the files of the last one.
inline std::filesystem::path freshTestDir(const std::filesystem::path &root, const char *area) {
  std::filesystem::path dir =
      root / area / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A compile context of `options` (it keeps them by reference), initialised,
// the error handler bound to it.
inline std::unique_ptr<CCompileContext> makeTestContext(SOptions &options) {
  auto ctx = std::make_unique<CCompileContext>(options, ZQV_STAGE_DIR);
  QTVError::Error.Init(*ctx);
  ctx->Init();
  return ctx;
}
