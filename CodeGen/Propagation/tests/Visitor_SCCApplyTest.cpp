// Writing the settled lattices back: whole programs through the propagation,
// and hand-made records for the special calls that have no builder yet.
#include "CodeGen/Propagation/Visitor_SCCApply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace fs = std::filesystem;
using ELatticeStatus = CPassSCC::ELatticeStatus;

namespace {

// Each test writes a small program to a folder of its own, sends it through loading, instantiation
// and propagation with compile(), and then inspects the resulting tree.
struct SCCApply : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  // Some tests call this again midway to start over with a new context. Options is kept across
  // such calls, so a setting changed beforehand reaches the new context.
  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "sccapply");
    Options.In = (Dir / "t.m").string();
    Options.OutDir = Dir.string();
    Ctx = makeTestContext(Options);
  }

  // The main function after the propagation; `before` sees it first.
  std::shared_ptr<CFunction>
  compile(const std::string &text,
          const std::function<void(const std::shared_ptr<CFunction> &)> &before = nullptr) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is loaded.
    std::ofstream(Dir / "t.m") << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    auto main = Ctx->InstantiateFunc("", path);
    if (before)
      before(main);
    // The callback has already run here, so nodes it added to the instantiated tree are seen by
    // the propagation.
    auto tu = main->getTU();
    CPassSCC(*Ctx).start(tu);
    // The function is fetched from the unit again after the pass instead of handing back the one
    // instantiated above.
    return tu->InstFunc->getDefault();
  }

  // Collects nested nodes as well, in the order visited. Tests that use front() count on an outer
  // statement coming before those inside it.
  template <class T, class N>
  static std::list<std::shared_ptr<T>> all(const std::shared_ptr<N> &n) {
    return CVisitor_List<T>(n.get(), Recursion_All).List;
  }
};

} // namespace

TEST_F(SCCApply, ConstantsReplaceOnlyReplaceableExpressions) {
  auto f = compile("a = 1;\nb = a + 2;\ndisp(b)\n");
  // a + 2 became 3; the assignments themselves stay.
  auto assigns = all<CAssignExpression>(f);
  ASSERT_GE(assigns.size(), 2u);
  bool sawThree = false;
  for (auto &a : assigns) {
    // The left side has to stay a variable reference even where the value assigned is known, or
    // there would be nothing to store to.
    EXPECT_TRUE(dynamic_cast<CVariableRef *>(a->Left.get()) != nullptr);
    if (auto c = get_constant(a->Right.ptr()); c && c->getDouble() == 3)
      sawThree = true;
  }
  EXPECT_TRUE(sawThree);
  for (auto &op : all<COperator>(f))
    EXPECT_NE(op->Name, "+");
  // Every expression that was kept carries type, size and range.
  for (auto &e : all<CExpression>(f)) {
    // Expressions inside a format node are left out of the type, size and range checks.
    if (e->findParent<CFormat>())
      continue;
    EXPECT_TRUE(e->getDT().isValid()) << e->getInfo();
    EXPECT_TRUE(e->getSize().isValid()) << e->getInfo();
    EXPECT_TRUE(e->getVR().Computed) << e->getInfo();
  }
}

TEST_F(SCCApply, CallsAndParametersStayWhereTheirValueIsKnown) {
  // The file for g has to exist before compile() is called, because that is when the functions in
  // the input folder are loaded.
  std::ofstream(Dir / "g.m") << "function r = g(x)\n  r = x + 1;\nend\n";
  auto f = compile("a = 1;\nb = g(a);\ng(a);\ndisp(b)\n");
  // A call whose result goes to its output parameters is never replaced,
  // nor are parameters; the known argument inside them is.
  auto calls = all<CFuncCallUser>(f);
  // One call is assigned to b and the other stands alone; both must survive although their
  // argument is known.
  ASSERT_EQ(calls.size(), 2u);
  for (auto &call : calls) {
    ASSERT_EQ(call->ParamIn.size(), 1u);
    // The parameter node stays and only the expression in it changes, from the read of a to the
    // constant 1.
    auto arg = get_constant(call->ParamIn[0]->Exp.ptr());
    ASSERT_TRUE(arg);
    EXPECT_EQ(arg->getDouble(), 1);
  }
  // The read of b is its value.
  for (auto &r : all<CVariableRef>(f))
    if (r->getVar() && r->getVar()->Name == "b" && !r->findParent<CFormat>())
      EXPECT_FALSE(r->isUse() && !r->findParent<CParameterExpression>()) << r->getInfo();
}

TEST_F(SCCApply, NeverEnteredBranchesAndLoopsGo) {
  // With z = 2 the test z > 3 is false both times it appears, while s > 100 stays undecided after
  // the loop. The range 1:0 has no iterations.
  auto f = compile("s = 0;\nfor k = 1:3\n s = s + k;\nend\n"
                   "z = 2;\nif s > 100\n if z > 3\n  disp(2)\n end\nend\n"
                   "if z > 3\n disp(1)\nend\n"
                   "for j = 1:0\n disp(j)\nend\n"
                   "disp(s)\n");
  // Branches under a false condition go; the unknown one stays.
  auto ifs = all<CIfStatement>(f);
  ASSERT_EQ(ifs.size(), 3u);
  // Visiting order puts the outer if on s first, and it keeps its branch. The two on z remain as
  // nodes but have lost all their branches.
  EXPECT_EQ(ifs.front()->CondBodies.size(), 1u);
  for (auto it = std::next(ifs.begin()); it != ifs.end(); ++it)
    EXPECT_TRUE((*it)->CondBodies.empty());
  auto loops = all<CForStatement>(f);
  // The loop over 1:0 is gone altogether, which leaves the one over 1:3 with its count of 3.
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops.front()->WorstCaseTripCount, 3);
  // Neither display under z > 3 is left.
  int consts = 0;
  // The values 1 and 2 also occur elsewhere, as in the loop bound, so only constants that lie
  // under an if are counted.
  for (auto &c : all<CConstantReal>(f))
    if (c->getDouble() == 1 || c->getDouble() == 2)
      consts += c->findParent<CIfStatement>() != nullptr;
  EXPECT_EQ(consts, 0);
}

TEST_F(SCCApply, TripCountsFromRangeAndAnnotation) {
  auto f = compile("s = 0;\nfor k = 1:10\n s = s + k;\nend\ndisp(s)\n");
  auto loops = all<CForStatement>(f);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops.front()->WorstCaseTripCount, 10);

  // A new folder and context, so that the second compilation does not meet what the first one
  // loaded.
  SetUp();
  // The annotation wins over the range.
  std::shared_ptr<CFuncCallSpecial> mark;
  // Declared outside the callback because the loop's annotation list holds only a weak pointer.
  // This variable keeps the call alive until the propagation has read it.
  auto g = compile("s = 0;\nfor k = 1:10\n s = s + k;\nend\ndisp(s)\n",
                   [&](const std::shared_ptr<CFunction> &main) {
                     auto loop = all<CForStatement>(main).front();
                     mark = make_node<CFuncCallSpecial>(loop->Pos, "zqv_loop_maxtripcount",
                                                        ESpecialFuncType(12), SideEffects_No);
                     // 5 differs from the 10 iterations of the range, so the final check can tell
                     // which source was used.
                     mark->addParamIn(make_constdbl(loop->Pos, 5));
                     loop->Annotations.push_back(node_weak_ptr<CExpression>(mark));
                   });
  EXPECT_EQ(all<CForStatement>(g).front()->WorstCaseTripCount, 5);
}

TEST_F(SCCApply, UnboundedLoopWarnsOnlyWithWorstCaseInfo) {
  // At run time s goes 1, 3, 7, 15, 31, 63, 127, which is six iterations, but the pass finds no
  // bound for it.
  const char *text = "s = 1;\nwhile s < 100\n s = s * 2 + 1;\nend\ndisp(s)\n";
  // Both streams are captured and joined, so the check does not depend on which one the message
  // goes to.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  compile(text);
  std::string quiet =
      testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet.find("W00099"), std::string::npos);

  // Must be set before SetUp(), which builds the new context from Options.
  Options.WCPerfInfo = 1;
  SetUp();
  // Reading the captured text ended the first capture, so both have to be started again for the
  // second compilation.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  compile(text);
  std::string out = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("W00099 Warning: Cannot determine worst-case trip count"), std::string::npos)
      << out;
}

namespace {

// A statement with one special call over a constant condition, and records
// for every expression of it, all settled.
struct SCCApplyRecords : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::unique_ptr<CPassSCC> Pass;
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos::create("t.m"));

  // No source text is compiled here; the file name only gives the options an input, and the tests
  // supply trees and records themselves.
  void SetUp() override {
    Options.In = "t.m";
    Ctx = makeTestContext(Options);
    Pass = std::make_unique<CPassSCC>(*Ctx);
    Pass->InitRun();
  }
  CPassSCC::CExpInfoContainer &root() { return *Pass->getRootContainer(); }

  // Files a finished record for one expression. Its value is Bottom, meaning not constant, while
  // size, dimension count, type and range are all settled. The container keeps the record, so the
  // returned pointer outlives the local handle and callers can still change single lattices.
  CPassSCC::CExpInfo *record(const std::shared_ptr<CExpression> &e) {
    auto r = std::make_shared<CPassSCC::CExpInfo>();
    root().insert(Fn, nullptr, e, r);
    r->setStatus(CPassSCC::ENodeStatus::Finish);
    r->LatticeVal.Status = ELatticeStatus::Bottom;
    CSize scalar;
    scalar.setType(CSize::SizeType_Scalar);
    r->LatticeSize.set(ELatticeStatus::Const, scalar);
    r->LatticeNDim.set(ELatticeStatus::Const, 2);
    r->LatticeDT.set(ELatticeStatus::Const, CDataType::makeDouble());
    // The range runs from minus infinity to 4 with modulo 2. The expected results of the range
    // queries depend on these figures.
    CValRange vr;
    vr.setInterval(-std::numeric_limits<double>::infinity(), 4);
    vr.setModulo(2);
    r->LatticeValRange.set(ELatticeStatus::Const, vr);
    return r.get();
  }

  // stmt: call(cond), with cond constant true/false or unknown (nullopt).
  std::shared_ptr<CStatement> statement(std::shared_ptr<CFuncCallSpecial> call,
                                        std::optional<bool> cond) {
    // An unknown condition also gets the literal 0. What makes it unknown is the parameter's
    // record, whose value stays Bottom unless a condition was given.
    auto c = make_constdbl(call->Pos, cond && *cond ? 1 : 0);
    auto p = call->addParamIn(c);
    auto stmt = make_node<CExpressionStatement>(call->Pos, call, false);
    record(call);
    record(c);
    // The parameter has a record apart from that of the expression inside it, and it is the
    // parameter's value that gets set for a known condition.
    auto *pr = record(p);
    if (cond)
      pr->LatticeVal.set(ELatticeStatus::Const, c);
    return stmt;
  }
  // Takes the node by reference because the visitor may put another node in its place; the caller
  // then sees the replacement.
  void apply(std::shared_ptr<CNode> &node) {
    CPassSCC::CVisitor_SCCApply v(Ctx.get(), Fn, &root());
    v.visit_any(node, "");
  }
};

std::shared_ptr<CFuncCallSpecial> assertCall(const char *attribute) {
  auto call = make_node<CFuncCallSpecial>(CPos::create("t.m"), "zqv_assert", ESpecialFuncType(17),
                                          SideEffects_Yes);
  // The attribute is a map key, added only for a non-empty name, so a plain assertion carries no
  // entry at all.
  if (*attribute)
    call->Attributes[attribute] = "1";
  return call;
}

} // namespace

TEST_F(SCCApplyRecords, AssertionsDecidedAtCompileTime) {
  // A pseudo assertion is ignored whatever its condition. A plain one is ignored only when known
  // to be true, so a false or undecided one stays to be checked at run time. For static only the
  // true case is listed, because the other two end the process.
  struct {
    const char *attribute;
    std::optional<bool> cond;
    bool ignored;
  } cases[] = {
      {"", true, true},       {"", false, false},      {"", std::nullopt, false},
      {"pseudo", true, true}, {"pseudo", false, true}, {"pseudo", std::nullopt, true},
      {"static", true, true},
  };
  for (auto &c : cases) {
    auto stmt = statement(assertCall(c.attribute), c.cond);
    // A second handle to the same statement: the visitor works through node, and the Ignore flag
    // is then read from stmt.
    std::shared_ptr<CNode> node = stmt;
    apply(node);
    EXPECT_EQ(stmt->Ignore, c.ignored) << c.attribute << " " << (c.cond ? int(*c.cond) : -1);
  }
}

TEST_F(SCCApplyRecords, StaticAssertionsThatFailEndTheCompilation) {
  // The block runs in a child process, so the exit does not stop the test program. A false
  // condition and an undecided one give different errors, and each exit code equals the number in
  // its message.
  EXPECT_EXIT(
      {
        std::shared_ptr<CNode> node = statement(assertCall("static"), false);
        apply(node);
      },
      testing::ExitedWithCode(96), "E00096 Error: Static assertion failed");
  EXPECT_EXIT(
      {
        std::shared_ptr<CNode> node = statement(assertCall("static"), std::nullopt);
        apply(node);
      },
      testing::ExitedWithCode(85), "E00085 Error: Value of static assertion is not constant");
}

TEST_F(SCCApplyRecords, RangeQueriesBecomeConstants) {
  // The three calls share one name and differ only in kind, so the kind must select the answer.
  // Minus infinity and 4 are the two ends of the interval that record() sets.
  struct {
    int kind;
    double value;
  } cases[] = {{45, 2}, {46, -std::numeric_limits<double>::infinity()}, {47, 4}};
  for (auto &c : cases) {
    auto call = make_node<CFuncCallSpecial>(CPos::create("t.m"), "zqv_scc_getmin",
                                            ESpecialFuncType(c.kind), SideEffects_No);
    auto stmt = statement(call, std::nullopt);
    std::shared_ptr<CNode> node = stmt;
    apply(node);
    // The statement itself stays and the expression in it is replaced, so the constant is read
    // through the statement and not through call.
    auto *es = dynamic_cast<CExpressionStatement *>(stmt.get());
    auto k = get_constant(es->Exp.ptr());
    ASSERT_TRUE(k) << c.kind;
    EXPECT_EQ(k->getDouble(), c.value) << c.kind;
  }
}

TEST_F(SCCApplyRecords, UnreachableBlocksAndConditions) {
  const CPos p = CPos::create("t.m");
  // An if whose first condition was never evaluated goes as a whole.
  auto ifStmt = make_node<CIfStatement>(p);
  // The condition is the constant 1, so the if does not go because its condition is false; it goes
  // because the block holding the condition was never reached.
  ifStmt->AddIf(p, make_constdbl(p, 1), make_node<CBlock>(p));
  auto condBlock = CBasicBlock::make_bb(p, ifStmt->CondBodies[0].Cond.ptr());
  ifStmt->CondBodies[0].Cond = condBlock;
  // The record is left as inserted, without Enabled being set, and that is what marks the block as
  // not reached.
  root().insertExec(Fn, nullptr, condBlock, CPassSCC::ENodePriority::BasicBlock);
  std::shared_ptr<CNode> node = ifStmt;
  apply(node);
  // The replacement shows only in node; ifStmt still points to the old statement.
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>(node));

  // An unreachable block is emptied, unless it holds a parameter statement
  // of its own.
  auto params = CBasicBlock::make_singlebb(make_node<CParameterStatement>(p, InOut_In));
  auto other = CBasicBlock::make_bb(p, make_node<CEmptyStatement>(p, 0));
  // Both blocks get the same kind of record, so the different outcome comes from the blocks
  // themselves: the parameter statement stays and the empty statement is removed.
  for (auto &bb : {params, other}) {
    root().insertExec(Fn, nullptr, bb, CPassSCC::ENodePriority::BasicBlock);
    std::shared_ptr<CNode> n = bb;
    apply(n);
  }
  EXPECT_EQ(params->Statements.size(), 1u);
  EXPECT_TRUE(other->Statements.empty());
  // Reached blocks keep everything.
  auto live = CBasicBlock::make_bb(p, make_node<CEmptyStatement>(p, 0));
  // This block is built like other above and differs only in Enabled, so that flag alone decides
  // whether its statement is kept.
  root().insertExec(Fn, nullptr, live, CPassSCC::ENodePriority::BasicBlock)->Enabled = true;
  std::shared_ptr<CNode> n = live;
  apply(n);
  EXPECT_EQ(live->Statements.size(), 1u);
}
