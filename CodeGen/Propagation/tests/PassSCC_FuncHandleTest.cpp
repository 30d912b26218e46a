// Calls through function handles during the propagation: whole programs run
// until the worklist is empty (before the dispatch rewrites them), and
// hand-made trees for the rewrite of the index into a handle.
#include "CodeGen/Propagation/PassSCC.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
namespace fs = std::filesystem;
using ELatticeStatus = CPassSCC::ELatticeStatus;
using CExpInfo = CPassSCC::CExpInfo;
using CLatticeAccess = CPassSCC::CLatticeAccess;

namespace {

const char *const Loop = "s = 0;\nfor k = 1:2\n  s = s + 0.5;\nend\n";

// Holds one compilation at a time. Pass is built on *Ctx and is declared after it, so it is also
// destroyed before it. A test writes its helper files with file(), calls propagate() once, and
// then inspects Main and the records; a second program needs reset() first.
struct HandleCalls : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::unique_ptr<CPassSCC> Pass;
  fs::path Dir;
  std::shared_ptr<CFunction> Main;

  void SetUp() override { reset({}); }
  // A fresh compilation in an empty folder, with these "--decision" values.
  void reset(std::map<std::string, double> decisions) {
    // The old pass and tree are dropped first, while the context they came from still exists; the
    // assignment to Ctx at the end destroys that context.
    Pass.reset();
    Main.reset();
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "scchandles");
    Options = SOptions();
    Options.In = (Dir / "t.m").string();
    Options.OutDir = Dir.string();
    Options.Decisions = std::move(decisions);
    Ctx = makeTestContext(Options);
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything reads it. Helper functions have to be written before propagate(), which loads the
  // folder's functions at its start.
  void file(const std::string &name, const std::string &text) { std::ofstream(Dir / name) << text; }
  // The forward propagation of the program, without the rewrites after it.
  void propagate(const std::string &text) {
    file("t.m", Loop + text);
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    Main = Ctx->InstantiateFunc("", path);
    Pass = std::make_unique<CPassSCC>(*Ctx);
    Pass->InitRun();
    // The option values go in before Run(), so that a decision read during the propagation can
    // already see them.
    Pass->getDecisions().initDecision(Options);
    Pass->InsertFunc(Pass->getRootContainer(), Main);
    Pass->Run();
  }
  // Searches the whole translation unit rather than Main alone, since a handle call can sit in an
  // instance of another function, as the one in apply does.
  std::list<std::shared_ptr<CFuncCallHandle>> handleCalls() {
    return CVisitor_List<CFuncCallHandle>(Main->getTU().get(), Recursion_All).List;
  }
  // The result can be null for a node without a record, so the tests check it before reading a
  // lattice.
  CExpInfo *record(const CNode *n) { return Pass->getRootContainer()->getExpInfo(n); }
};

// Gives the variable that a statement assigns, or null when the statement is no assignment or its
// left side is not a plain variable reference. The tests compare it with a result variable already
// known to be non-null, so a null here fails the comparison.
std::shared_ptr<CVariable> target(const CStatement &s) {
  auto *as = dyn_cast<const CAssignStatement>(&s);
  auto *ref = as ? dyn_cast<CVariableRef>(as->Exp->Left.get()) : nullptr;
  return ref ? ref->getVar() : nullptr;
}

} // namespace

TEST_F(HandleCalls, JoinedHandlesExpandIntoOneResultVariable) {
  // Since s > 0.7 cannot be decided, both assignments to h reach the call and their handles are
  // joined into a set of two.
  propagate("if s > 0.7\n  h = @sin;\nelse\n  h = @cos;\nend\ndisp(h(s))\n");
  auto calls = handleCalls();
  ASSERT_EQ(calls.size(), 1u);
  auto &call = *calls.front();
  // No index into the handle is left: the call took its place.
  EXPECT_TRUE(CVisitor_List<CArrayAccess>(Main.get(), Recursion_All).List.empty());
  ASSERT_EQ(call.ParamIn.size(), 1u);
  ASSERT_EQ(call.Calls.size(), 2u);
  ASSERT_EQ(call.CallHandles.size(), 2u);
  // Compared as a set, because the test does not depend on which of the two handles comes first.
  std::set<std::string> names{call.CallHandles[0]->Name, call.CallHandles[1]->Name};
  EXPECT_EQ(names, (std::set<std::string>{"sin", "cos"}));

  // Both built-ins write the one result variable, made in the function of
  // the call.
  auto tmp = call.ResultVar.lock();
  ASSERT_TRUE(tmp);
  // rfind with start position 0 can match only at the beginning, so this checks the prefix "tmp"
  // and leaves the rest of the name open.
  EXPECT_EQ(tmp->Name.rfind("tmp", 0), 0u);
  EXPECT_EQ(Main->Body->Variables->find(tmp->Name), tmp);
  EXPECT_EQ(target(*call.Calls[0]), tmp);
  EXPECT_EQ(target(*call.Calls[1]), tmp);

  // The call's value is what its expansions give: a double.
  ASSERT_EQ(call.ParamOut.size(), 1u);
  // disp uses the value directly and there is no variable to store it in, so an empty output
  // stands in the output list and carries the record of the result.
  EXPECT_TRUE(dyn_cast<CEmptyLValue>(call.ParamOut[0]->Exp.get()));
  CExpInfo *out = record(call.ParamOut[0].get());
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->LatticeDT.isConst());
  EXPECT_EQ(out->LatticeDT.Const.Type, CDataType::DataType_Float);
  EXPECT_EQ(out->LatticeDT.Const.Bits, 64);
  CExpInfo *self = record(&call);
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->LatticeSize.isConst());
  EXPECT_TRUE(self->LatticeDT.isConst());
}

TEST_F(HandleCalls, SeveralResultsGoToTheTargetsWithoutAResultVariable) {
  file("span.m", "function [lo, hi] = span(v)\n  lo = min(v);\n  hi = max(v);\nend\n");
  // The two targets take the outputs by position: a gets lo and b gets hi.
  propagate("p = @span;\n[a, b] = p([3 s 5]);\ndisp(a); disp(b)\n");
  auto calls = handleCalls();
  ASSERT_EQ(calls.size(), 1u);
  auto &call = *calls.front();
  EXPECT_FALSE(call.ResultVar.lock());
  // With two targets the call has no value of its own. The results travel through ParamOut
  // instead, hence the void type and the missing result variable.
  EXPECT_TRUE(call.getDT().isVoid());
  // The assignment became a statement of the call alone.
  EXPECT_TRUE(dyn_cast<CExpressionStatement>(call.getParentNode().get()));
  EXPECT_TRUE(CVisitor_List<CMultiResult>(Main.get(), Recursion_All).List.empty());
  ASSERT_EQ(call.ParamOut.size(), 2u);

  ASSERT_EQ(call.Calls.size(), 1u);
  auto *es = dyn_cast<CExpressionStatement>(call.Calls[0].get());
  ASSERT_TRUE(es);
  // The expansion is a bare call statement as well, with a and b as outputs of the user call
  // itself, so no assignment is left to look into.
  auto *user = dyn_cast<CFuncCallUser>(es->Exp.get());
  ASSERT_TRUE(user);
  ASSERT_EQ(user->ParamOut.size(), 2u);
  const char *names[] = {"a", "b"};
  for (size_t i = 0; i < 2; ++i) {
    auto *ref = dyn_cast<CVariableRef>(user->ParamOut[i]->Exp.get());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->getVar()->Name, names[i]);
    // Each output of the handle call is the output of its expansion.
    CExpInfo *out = record(call.ParamOut[i].get());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->LatticeSize.isConst());
    EXPECT_TRUE(out->LatticeDT.isConst());
  }
  // The target is an instance of its own.
  auto f = user->getFunction();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Template.lock()->Name, "span");
  // An instance with one caller can be specialised for that call without touching the types seen
  // by another caller.
  EXPECT_EQ(f->getSingleCaller().get(), user);
}

TEST_F(HandleCalls, AHandlePassedOnIsCalledWhereItArrives) {
  file("twice.m", "function r = twice(x)\n  r = 2 * x;\nend\n");
  file("apply.m", "function r = apply(f, x)\n  r = f(x) + 1;\nend\n");
  // The handle is created in main but called inside apply, so the propagation has to carry it
  // through the parameter f before the call can be expanded.
  propagate("disp(apply(@twice, s))\n");
  auto calls = handleCalls();
  ASSERT_EQ(calls.size(), 1u);
  auto &call = *calls.front();
  auto holder = call.findParent<CFunction>();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Template.lock()->Name, "apply");
  // The result variable is apply's, though the handle was written in main.
  auto tmp = call.ResultVar.lock();
  ASSERT_TRUE(tmp);
  // The expansion stands in the body of apply, so its temporary must be declared there; a variable
  // listed in main would be out of scope for it.
  EXPECT_EQ(holder->Body->Variables->find(tmp->Name), tmp);
  EXPECT_FALSE(Main->Body->Variables->find(tmp->Name));
  ASSERT_EQ(call.Calls.size(), 1u);
  // The expansion assigns to the result variable, so the user call lies inside the statement and
  // is searched for rather than cast from it.
  auto user = CVisitor_List<CFuncCallUser>(call.Calls[0].get(), Recursion_All).List;
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.front()->getFunction()->Template.lock()->Name, "twice");
}

TEST_F(HandleCalls, AnArgumentWithCallsIsCopiedWithInstancesOfItsOwn) {
  file("twice.m", "function r = twice(x)\n  r = 2 * x;\nend\n");
  // The first argument of h is itself a user call, twice(s), and the argument is copied into the
  // expansion. The copy therefore holds a second call to twice, which must not share the instance
  // of the original. In the second term the nested call goes through the handle g.
  propagate("h = @abs;\ng = @twice;\ndisp(h(twice(s)) + h(g(-s)))\n");
  // Every user call, in arguments and expansions alike, has an instance
  // with that call as its only caller.
  for (auto &user : CVisitor_List<CFuncCallUser>(Main->getTU().get(), Recursion_All).List) {
    auto f = user->getFunction();
    ASSERT_TRUE(f) << user->Name;
    // Functions still in Parsed mode are not instances, so the rule of a single caller is not
    // checked for them.
    if (f->Mode == CFunction::Parsed)
      continue;
    ASSERT_EQ(f->Caller.size(), 1u) << user->Name;
    EXPECT_EQ(f->getSingleCaller(), user);
  }
  for (auto &call : handleCalls()) {
    CExpInfo *r = record(call.get());
    // A call without a record, or one marked as not executable, may have no expansion. The others
    // have exactly one, as h and g hold one handle each.
    if (r && r->Status != CPassSCC::ENodeStatus::NotExecutable) {
      EXPECT_EQ(call->Calls.size(), 1u);
    }
  }
}

TEST_F(HandleCalls, AHandleToNoFunctionIsReportedAtTheHandle) {
  EXPECT_EXIT(propagate("h = @nosuchfn;\ny = h(s);\n"), testing::ExitedWithCode(107),
              "t.m\\(5:5-14\\): E00107 Error: Function 'nosuchfn' is not defined.");
}

TEST_F(HandleCalls, DecisionsTakeTheSettingThenTheOptionThenTheDefault) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each row gives a program, its options and the value expected from the read. The default is the
  // 1 in the call itself, an option gives 2, and a setting in the program gives 3 or 4, so the
  // result shows which source won.
  struct {
    const char *program;
    std::map<std::string, double> options;
    double value;
  } cases[] = {
      {"a = zqv_decision(1, 'alg', 'x');\ndisp(a + s)\n", {}, 1},
      {"a = zqv_decision(1, 'alg', 'x');\ndisp(a + s)\n", {{"main.alg", 2}}, 2},
      // Not finite: as if none were given.
      {"a = zqv_decision(1, 'alg', 'x');\ndisp(a + s)\n", {{"main.alg", inf}}, 1},
      // Another name decides nothing here.
      {"a = zqv_decision(1, 'alg', 'x');\ndisp(a + s)\n", {{"main.other", 2}}, 1},
      {"zqv_setdecision('alg', 3);\na = zqv_decision(1, 'alg', 'x');\ndisp(a + s)\n",
       {{"main.alg", 2}},
       3},
      // A setting after the read still wins.
      {"a = zqv_decision(1, 'alg', 'x');\nzqv_setdecision('alg', 4);\ndisp(a + s)\n",
       {{"main.alg", 2}},
       4},
  };
  for (auto &c : cases) {
    // Options are taken in during propagate(), so each row needs a fresh context and pass; values
    // from the row before would otherwise leak in.
    reset(c.options);
    propagate(c.program);
    std::shared_ptr<CFuncCallSpecial> decision;
    // Each program has one decision read, so keeping the last match is enough.
    for (auto &call : CVisitor_List<CFuncCallSpecial>(Main.get(), Recursion_All).List)
      if (call->Kind == SpecialFunc_Decision)
        decision = call;
    ASSERT_TRUE(decision) << c.program;
    CExpInfo *r = record(decision.get());
    ASSERT_TRUE(r && r->LatticeVal.isConst()) << c.program;
    auto k = get_constant(r->LatticeVal.Const);
    ASSERT_TRUE(k) << c.program;
    EXPECT_EQ(k->getDouble(), c.value) << c.program;
  }
}

// ---- the index into a handle, on hand-made trees ----

namespace {

// Runs the rewrite alone on trees built in T, without parsing a program or emptying a worklist.
// Records have to be inserted by hand through rec() before the pass can work on a node.
struct HandleIndex : SCCPassTest {
  flowtest::CTree T;

  CExpInfo *rec(std::shared_ptr<CExpression> e) {
    return root().insertExp(T.Fn, nullptr, e, false, CPassSCC::ENodePriority::Default);
  }
  // The accesses point into their entries: a deque keeps them in place.
  std::deque<CLatticeAccess::SEntry> Entries;
  CLatticeAccess access(CExpInfo &r) {
    CLatticeAccess::SEntry &entry = Entries.emplace_back();
    entry.OrgEI = &r;
    return CLatticeAccess(&r, &entry);
  }
  // Replaces the index by a handle call and returns that call as found in the tree, which also
  // proves that it was linked in and not just created. The index must already be part of a
  // statement in T.Fn.
  std::shared_ptr<CFuncCallHandle> rewrite(std::shared_ptr<CArrayAccess> a) {
    CExpInfo *r = rec(a);
    CLatticeAccess acc = access(*r);
    std::shared_ptr<CExpression> slot = a;
    Pass->createFuncCallHandle(acc, slot, a);
    // The record is still readable after the rewrite: it is marked Deleted, so work that still
    // refers to it can tell that its node is gone.
    EXPECT_EQ(r->Status, CPassSCC::ENodeStatus::Deleted);
    auto calls = CVisitor_List<CFuncCallHandle>(T.Fn.get(), Recursion_All).List;
    EXPECT_EQ(calls.size(), 1u);
    // The fatal ASSERT macros need a void function, so an empty list is turned into null here and
    // the tests assert on the result.
    return calls.empty() ? nullptr : calls.front();
  }
};

} // namespace

TEST_F(HandleIndex, AFieldHoldingAHandleBecomesTheCallee) {
  // y = s.f(x)
  auto s = T.var("s"), f = T.var("f"), x = T.var("x");
  auto field = make_node<CStructAccess>(T.pos(), T.use(s), T.use(f), "f");
  auto a = make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_SubscriptAccess, field,
                                   std::vector<std::shared_ptr<CExpression>>{T.use(x)});
  auto stmt = T.assign("y", T.var("y"), a);
  T.Fn->Body->Statements.push_back(stmt);

  auto call = rewrite(a);
  ASSERT_TRUE(call);
  // The pointers are equal, so the callee expression is moved into the call and not copied. The
  // call likewise takes the place of the index on the right side of the same assignment.
  EXPECT_EQ(call->HandleExp.get(), field.get());
  auto *assign = static_cast<CAssignStatement *>(stmt.get());
  EXPECT_EQ(assign->Exp->Right.get(), call.get());
  ASSERT_EQ(call->ParamIn.size(), 1u);
  auto *arg = dyn_cast<CVariableRef>(call->ParamIn[0]->Exp.get());
  ASSERT_TRUE(arg);
  EXPECT_EQ(arg->getVar(), x);
  // Its value is used: an empty output stands for it.
  ASSERT_EQ(call->ParamOut.size(), 1u);
  EXPECT_TRUE(dyn_cast<CEmptyLValue>(call->ParamOut[0]->Exp.get()));
  EXPECT_TRUE(call->useReturn());
  // The statement's nodes have records again.
  EXPECT_TRUE(root().hasNodeInfo(call.get()));
  EXPECT_TRUE(root().hasNodeInfo(arg));
}

TEST_F(HandleIndex, SeveralTargetsMakeACallStatementThatKeepsTheDisplay) {
  // [m, i] = h(v), shown
  auto h = T.var("h"), v = T.var("v", false);
  auto m = make_node<CVariableRef>(T.pos(), T.var("m"), UseDef_Def);
  auto i = make_node<CVariableRef>(T.pos(), T.var("i"), UseDef_Def);
  auto targets = make_node<CMultiResult>(T.pos(), m);
  targets->Results.push_back(i);
  auto a = make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_SubscriptAccess, T.use(h),
                                   std::vector<std::shared_ptr<CExpression>>{T.use(v)});
  auto stmt =
      make_node<CAssignStatement>(T.pos(), make_node<CAssignExpression>(T.pos(), targets, a), true);
  T.Fn->Body->Statements.push_back(stmt);

  auto call = rewrite(a);
  ASSERT_TRUE(call);
  // Still one statement: the call statement replaces the assignment and is not added beside it.
  ASSERT_EQ(T.Fn->Body->Statements.size(), 1u);
  auto *es = dyn_cast<CExpressionStatement>(T.Fn->Body->Statements.front().get());
  ASSERT_TRUE(es);
  EXPECT_EQ(es->Exp.get(), call.get());
  EXPECT_TRUE(es->Print);
  ASSERT_EQ(call->ParamOut.size(), 2u);
  // The target nodes themselves become the outputs, in their written order, so m stays the first
  // result and i the second.
  EXPECT_EQ(call->ParamOut[0]->Exp.get(), m.get());
  EXPECT_EQ(call->ParamOut[1]->Exp.get(), i.get());
  EXPECT_TRUE(call->getDT().isVoid());
  EXPECT_TRUE(call->getSize().isVoid());
  // Unlike the single use above, nothing reads a value from the call expression, since both
  // results are stored through its outputs.
  EXPECT_FALSE(call->useReturn());
}

TEST_F(HandleIndex, AnOpenHandleSetExpandsNothingYet) {
  auto h = T.var("h");
  auto call = make_node<CFuncCallHandle>(T.pos(), T.use(h));
  call->addParamIn(make_constdbl(T.pos(), 1.0));
  T.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(T.pos(), call, false));
  CExpInfo *handle = rec(call->HandleExp.ptr());
  // Top means that no handle has arrived yet. Expanding now would fix the callees before they are
  // known, so the call has to stay as it is until the set has a constant.
  handle->LatticeFuncHandle.set(ELatticeStatus::Top);
  CExpInfo *r = rec(call);
  // The link from the handle's record to the call's gives the expansion the same relation between
  // them that a call in a propagated program has.
  r->insertDep(handle, CPassSCC::EDepType::Child);
  CLatticeAccess acc = access(*r);
  Pass->ExpandFuncCallHandle(acc, *call);
  EXPECT_TRUE(call->Calls.empty());
  EXPECT_TRUE(call->CallHandles.empty());
  EXPECT_FALSE(call->ResultVar.lock());
}
