#include "tools/zqv-prof/ProfileJsonPass.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/InitializePasses.h"
#include "llvm/PassRegistry.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Export(const std::string &ir) {
  static bool initialised = [] {
    llvm::initializeAnalysis(*llvm::PassRegistry::getPassRegistry());
    return true;
  }();
  (void)initialised;
  llvm::LLVMContext context;
  llvm::SMDiagnostic err;
  auto module = llvm::parseAssemblyString(ir, err, context);
  if (!module) {
    std::string text;
    llvm::raw_string_ostream os(text);
    err.print("test", os);
    ADD_FAILURE() << os.str();
    return "";
  }
  std::string json;
  llvm::raw_string_ostream os(json);
  llvm::legacy::PassManager passes;
  passes.add(createProfileJsonPass(os));
  passes.run(*module);
  return os.str();
}

// The "Freq" line of the block with the given id.
std::string FreqOf(const std::string &json, const std::string &id) {
  size_t at = json.find("\"Id\": \"" + id + "\",");
  if (at == std::string::npos)
    return "missing";
  size_t freq = json.find("\"Freq\": ", at);
  size_t end = json.find(',', freq);
  return json.substr(freq + 8, end - freq - 8);
}

// A long chain of blocks joined by unconditional branches without weights:
// each takes the entry count, without deep recursion and without walking the
// chain again for every block.
TEST(ProfileJsonPass, LongUnweightedChainPassesTheEntryCountOn) {
  const int n = 200000;
  std::string ir = "define void @f() !prof !0 {\nentry:\n  br label %b1\n";
  for (int i = 1; i < n; ++i)
    ir += "b" + std::to_string(i) + ":\n  br label %b" + std::to_string(i + 1) + "\n";
  ir += "b" + std::to_string(n) + ":\n  ret void\n}\n!0 = !{!\"function_entry_count\", i64 7}\n";
  std::string json = Export(ir);
  EXPECT_EQ(FreqOf(json, "b1"), "7");
  EXPECT_EQ(FreqOf(json, "b" + std::to_string(n / 2)), "7");
  EXPECT_EQ(FreqOf(json, "b" + std::to_string(n)), "7");
}

// Blocks on a cycle of unweighted unconditional branches have no count to
// find; what they feed is unknown too, and the rest keeps its counts.
TEST(ProfileJsonPass, CycleOfUnweightedBranchesIsUnknown) {
  std::string json = Export(R"(
define void @f(i1 %c) !prof !0 {
entry:
  br i1 %c, label %spin, label %out, !prof !1
spin:
  br label %spin2
spin2:
  br label %spin
out:
  br label %done
done:
  ret void
}
!0 = !{!"function_entry_count", i64 10}
!1 = !{!"branch_weights", i32 4, i32 6}
)");
  EXPECT_EQ(FreqOf(json, "entry"), "10");
  EXPECT_EQ(FreqOf(json, "spin"), "-1");
  EXPECT_EQ(FreqOf(json, "spin2"), "-1");
  EXPECT_EQ(FreqOf(json, "out"), "6");
  EXPECT_EQ(FreqOf(json, "done"), "6");
}

// Counts are remembered per function only: a block of the second function
// does not see the first one's results, and an entry count is the
// function's own.
TEST(ProfileJsonPass, CountsBelongToTheirFunction) {
  std::string json = Export(R"(
define void @a() !prof !0 {
entry:
  br label %next
next:
  ret void
}
define void @b() {
entry:
  br label %next
next:
  ret void
}
!0 = !{!"function_entry_count", i64 3}
)");
  size_t second = json.find("\"b\": [");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(FreqOf(json, "next"), "3");
  EXPECT_EQ(FreqOf(json.substr(second), "next"), "-1");
}

} // namespace
