// Loops run ahead iteration by iteration: whole programs through the
// propagation, with the pass kept to look at the loop's records afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <set>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;
namespace fs = std::filesystem;
using EPreExecutionStatus = CPassSCC::EPreExecutionStatus;
using ENodeStatus = CPassSCC::ENodeStatus;

namespace {

struct PreExecution : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  // Kept past the pass, to read its records (destroyed as itself).
  std::optional<CPassSCC> Pass;
  std::shared_ptr<CTranslationUnit> TU;
  fs::path Dir;
  // What the compilation wrote on stderr (the notes).
  std::string Err;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "preexecution");
    Options.In = (Dir / "t.m").string();
    Options.OutDir = Dir.string();
    Ctx = makeTestContext(Options);
  }

  // A fresh compilation in the same test; the pass goes before its context.
  void restart() {
    Pass.reset();
    TU.reset();
    Ctx.reset();
    SetUp();
  }

  // The main function after the propagation.
  std::shared_ptr<CFunction> compile(const std::string &text) {
    std::ofstream(Dir / "t.m") << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    auto main = Ctx->InstantiateFunc("", path);
    TU = main->getTU();
    Pass.emplace(*Ctx);
    ::testing::internal::CaptureStderr();
    Pass->start(TU);
    Err = ::testing::internal::GetCapturedStderr();
    return TU->InstFunc->getDefault();
  }

  // The records of the loops that were marked, in source order.
  std::vector<CPassSCC::CStmtInfo *> markedLoops() {
    std::vector<CPassSCC::CStmtInfo *> out;
    for (auto &r : Pass->getRootContainer()->NodeInfo)
      if (auto *s = SCC::record_cast<CPassSCC::CStmtInfo>(r.get()))
        if (s->preExecution().Status != EPreExecutionStatus::Unused)
          out.push_back(s);
    return out;
  }

  template <class T, class N>
  static std::list<std::shared_ptr<T>> all(const std::shared_ptr<N> &n) {
    return CVisitor_List<T>(n.get(), Recursion_All).List;
  }
};

} // namespace

TEST_F(PreExecution, SuccessDisablesTheMergedBodyAndLeavesTheValue) {
  auto f = compile("k = 0;\nzqv_scc_preexecute();\nwhile k < 3\n  k = k + 1;\nend\n"
                   "zqv_assert_static(k == 3);\ndisp(k)\n");
  auto loops = markedLoops();
  ASSERT_EQ(loops.size(), 1u);
  auto &pre = loops[0]->preExecution();
  EXPECT_EQ(pre.Status, EPreExecutionStatus::Success);
  // Iterations 0 to 3; the fourth test ends it and no further one is made.
  EXPECT_EQ(pre.Iteration.size(), 4u);
  EXPECT_EQ(Pass->getRootContainer()->SubContainers.size(), 4u);
  // The loop's own body gave way to the iterations.
  auto loop = std::static_pointer_cast<CWhileStatement>(loops[0]->Node);
  int bodyRecords = 0;
  for (auto &bb : all<CBasicBlock>(loop->Body.ptr()))
    for (CNode *n : Pass->getRootContainer()->BBNodes[bb.get()]) {
      auto r = Pass->getRootContainer()->getNodeInfo(n);
      if (r->Status == ENodeStatus::FinishLocked)
        continue;
      ++bodyRecords;
      EXPECT_EQ(r->Status, ENodeStatus::NotExecutable) << n->getInfo();
    }
  EXPECT_GT(bodyRecords, 0);
  // The loop is gone from the program; its result is a constant.
  EXPECT_TRUE(all<CWhileStatement>(f).empty());
  EXPECT_EQ(Err.find("N00103"), std::string::npos);
}

TEST_F(PreExecution, IterationLimit) {
  struct Case {
    const char *Mark;
    int Bound;
    EPreExecutionStatus Status;
    size_t Iterations;
    const char *Note;
  };
  for (const Case &c : std::vector<Case>{
           // Iterations 0 to 100, then the note.
           {"zqv_scc_preexecute()", 200, EPreExecutionStatus::Failed, 101, "(100)"},
           // 5 allows iterations 0 to 5: one that ends in the last one succeeds.
           {"zqv_scc_preexecute(5)", 10, EPreExecutionStatus::Failed, 6, "(5)"},
           {"zqv_scc_preexecute(5)", 5, EPreExecutionStatus::Success, 6, nullptr},
           {"zqv_scc_loopunroll(0)", 1, EPreExecutionStatus::Failed, 1, "(0)"},
           {"zqv_scc_loopunroll(0)", 0, EPreExecutionStatus::Success, 1, nullptr},
       }) {
    SCOPED_TRACE(std::string(c.Mark) + " " + std::to_string(c.Bound));
    restart();
    auto f = compile("k = 0;\n" + std::string(c.Mark) + ";\nwhile k < " + std::to_string(c.Bound) +
                     "\n  k = k + 1;\nend\ndisp(k)\n");
    auto loops = markedLoops();
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->preExecution().Status, c.Status);
    EXPECT_EQ(loops[0]->preExecution().Iteration.size(), c.Iterations);
    if (c.Note) {
      EXPECT_NE(Err.find("t.m(3-5): N00103 Note: Pre Execution: Iteration limit " +
                         std::string(c.Note) + " exceeded"),
                std::string::npos)
          << Err;
      // The loop runs as a loop, to its real end.
      EXPECT_EQ(all<CWhileStatement>(f).size(), 1u);
    } else {
      EXPECT_EQ(Err.find("N00103"), std::string::npos) << Err;
    }
  }
}

TEST_F(PreExecution, AnUnknownValueStopsPreExecutionButNotUnrolling) {
  const std::string head = "s = 0;\nfor k = 1:4\n  s = s + k;\nend\nt = s;\n";
  const std::string loop = "\nfor i = 1:3\n  t = t + s * i;\nend\ndisp(t)\n";
  auto f = compile(head + "zqv_scc_loopunroll();" + loop);
  auto loops = markedLoops();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]->preExecution().Status, EPreExecutionStatus::Success);
  EXPECT_EQ(loops[0]->preExecution().Iteration.size(), 3u);
  // The copies took the marked loop's place.
  EXPECT_EQ(all<CForStatement>(f).size(), 1u);

  restart();
  f = compile(head + "zqv_scc_preexecute();" + loop);
  loops = markedLoops();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]->preExecution().Status, EPreExecutionStatus::Failed);
  // The first iteration found the unknown value; no further one was made.
  EXPECT_EQ(loops[0]->preExecution().Iteration.size(), 1u);
  EXPECT_EQ(all<CForStatement>(f).size(), 2u);
}

TEST_F(PreExecution, CalledFunctionsGetAnInstancePerIteration) {
  std::ofstream(Dir / "g.m") << "function r = g(x)\n  r = x * x;\nend\n";
  auto f = compile("s = 0;\nfor k = 1:2\n  s = s + 0.5;\nend\n"
                   "zqv_scc_loopunroll();\nfor i = 1:3\n  disp(g(i * s))\nend\n");
  auto calls = all<CFuncCallUser>(f);
  ASSERT_EQ(calls.size(), 3u);
  std::set<CFunction *> called;
  for (auto &call : calls) {
    auto g = call->getFunction();
    ASSERT_TRUE(g);
    called.insert(g.get());
    // A new instance of the unit, listed in the report as called here.
    EXPECT_EQ(TU->InstFunc->findFunc(g->Name), g);
    auto inst = Ctx->getReport()->GetInstFunc(g->Id);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->Pos.Begin.Line, 7u);
    EXPECT_EQ(inst->Pos.Begin.Col, call->Pos.Begin.Col);
    EXPECT_EQ(inst->CName, g->getCName());
  }
  EXPECT_EQ(called.size(), 3u);
}

TEST_F(PreExecution, FailedAndNeverReachedLoopsStayAsTheyAre) {
  // A loop in a branch that never runs is not rewritten; a failed one is
  // written as a loop.
  auto f = compile("z = 2;\nif z > 3\n  zqv_scc_loopunroll();\n  for i = 1:2\n    disp(i)\n  end\n"
                   "end\nk = 0;\nzqv_scc_preexecute(2);\nwhile k < 4\n  k = k + 1;\nend\n"
                   "disp(k)\n");
  auto loops = markedLoops();
  ASSERT_EQ(loops.size(), 2u);
  int top = 0, failed = 0;
  for (auto *l : loops) {
    top += l->preExecution().Status == EPreExecutionStatus::Top;
    failed += l->preExecution().Status == EPreExecutionStatus::Failed;
  }
  EXPECT_EQ(top, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(all<CWhileStatement>(f).size(), 1u);
  EXPECT_TRUE(all<CForStatement>(f).empty());
}
