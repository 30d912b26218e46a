/*
 * Builds calls through function handles by hand, runs the dispatch visitor over the translation
 * unit and checks the tree it leaves. The visitor numbers the handle literals, gives handles one
 * common type and turns each call through a handle into a lambda with an if over the possible
 * targets. The propagation itself is not run, so handleCall() fills in the targets, type and size
 * that the visitor works from. run() then starts the visitor and hands back the lambda that took
 * the place of the call.
 */
#include "CodeGen/Propagation/Visitor_FuncCallHandle.h"

#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct HandleDispatch : SCCPassTest {
  CTree T;
  std::shared_ptr<CTranslationUnit> TU;
  std::shared_ptr<CVariable> H = T.var("h");

  // The base set-up comes first because it creates the context that owns the unit. The function
  // has to be filed in that unit, as the visitor starts there and would not reach a loose tree.
  void SetUp() override {
    SCCPassTest::SetUp();
    TU = Ctx->getTranslationUnit();
    TU->InstFunc->insertFunc(T.Fn);
    H->getDT().set(CDataType::DataType_FunctionHandle, 7, false, false, -1);
  }

  std::shared_ptr<CFunctionHandle> literal(const std::string &name) {
    return make_node<CFunctionHandle>(T.pos(), name);
  }
  // Copies the type h has at the time of the call, so a later change to the variable does not
  // reach references already made.
  std::shared_ptr<CVariableRef> useH() {
    auto r = T.use(H);
    r->getDT() = H->getDT();
    return r;
  }
  // A call statement of `name` as the propagation expands a target.
  std::shared_ptr<CStatement> target(const std::string &name) {
    auto c = make_node<CFuncCallUser>(T.pos(), name);
    return make_node<CExpressionStatement>(T.pos(), c, false);
  }
  // y = <call through h>; with one call per target name.
  std::shared_ptr<CFuncCallHandle> handleCall(const std::vector<std::string> &targets,
                                              std::shared_ptr<CVariable> result) {
    // Type and size are set by hand, as no propagation has settled them.
    auto call = make_node<CFuncCallHandle>(T.pos(), useH());
    call->getDT() = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
    call->getSize().setType(CSize::SizeType_Scalar);
    // Calls and CallHandles run in parallel: entry i of one is the statement to run when the
    // handle equals the literal at entry i of the other.
    for (auto &t : targets) {
      call->Calls.push_back(target(t));
      call->CallHandles.push_back(literal(t));
    }
    if (result)
      call->ResultVar = result;
    // The call must sit on the right side of an assignment, because run() finds the lambda again
    // through the statement around it.
    T.Fn->Body->Statements.push_back(T.assign("y", T.var("y"), call));
    return call;
  }
  std::shared_ptr<CLambdaExpr> run(std::shared_ptr<CFuncCallHandle> call) {
    // The statement is looked up before the visitor runs, since afterwards the call is no longer
    // in the tree. The list check covers the whole unit, so nested calls through handles must be
    // gone too.
    auto stmt = call->findParent<CAssignStatement>();
    CPassSCC::CVisitor_FuncCallHandle(*Pass).start(TU);
    EXPECT_TRUE(CVisitor_List<CFuncCallHandle>(TU.get(), Recursion_All).List.empty());
    return stmt ? std::dynamic_pointer_cast<CLambdaExpr>(stmt->Exp->Right.ptr()) : nullptr;
  }
};

} // namespace

TEST_F(HandleDispatch, LiteralsAreNumberedAndHandlesShareOneType) {
  auto a = literal("abs"), b = literal("abs");
  // Two literals of the same function start with different types; the run has to bring them, and
  // the plain use of h, to a single one.
  EXPECT_NE(a->getDT(), b->getDT());
  for (auto &l : {a, b}) {
    // Both literals are named abs, so the variable names are built from the node id to keep them
    // apart.
    auto v = T.var("h" + l->formatId());
    v->getDT() = l->getDT();
    T.Fn->Body->Statements.push_back(T.assign("set", v, l));
  }
  auto use = useH();
  auto u = T.var("u");
  u->getDT() = H->getDT();
  T.Fn->Body->Statements.push_back(T.assign("u", u, use));

  CPassSCC::CVisitor_FuncCallHandle(*Pass).start(TU);
  EXPECT_EQ(a->HandleNumber, 1);
  EXPECT_EQ(b->HandleNumber, 2);
  EXPECT_EQ(a->getDT(), b->getDT());
  EXPECT_EQ(use->getDT(), a->getDT());
  // The common type has Bits of -1, not the 7 that h was given in SetUp().
  EXPECT_EQ(a->getDT().Bits, -1);

  // Numbers start from 1 in every run.
  CPassSCC::CVisitor_FuncCallHandle(*Pass).start(TU);
  EXPECT_EQ(a->HandleNumber, 1);
}

TEST_F(HandleDispatch, EachTargetGetsABranchThatRunsItsMovedCall) {
  auto tmp = T.var("tmp");
  auto call = handleCall({"sin", "cos"}, tmp);
  // Taken before the run so that the branches can be compared by pointer: the very same statements
  // have to turn up in the bodies, and copies would fail.
  auto sinCall = call->Calls[0].ptr(), cosCall = call->Calls[1].ptr();
  auto sinHandle = call->CallHandles[0];
  auto lambda = run(call);
  ASSERT_TRUE(lambda);

  auto result = std::dynamic_pointer_cast<CVariableRef>(lambda->Exp.ptr());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->getVar(), tmp);
  EXPECT_EQ(result->getUseDef(), UseDef_Use);
  ASSERT_EQ(lambda->Stmts->Statements.size(), 1u);
  auto select = std::dynamic_pointer_cast<CIfStatement>(lambda->Stmts->Statements.front().ptr());
  ASSERT_TRUE(select);
  ASSERT_EQ(select->CondBodies.size(), 2u);
  EXPECT_EQ(select->CondBodies[0].Body->Statements.front().ptr(), sinCall);
  EXPECT_EQ(select->CondBodies[1].Body->Statements.front().ptr(), cosCall);
  // The first condition compares the handle with the first target's literal.
  CVisitor_List<CFunctionHandle> inCond(select->CondBodies[0].Cond.get(), Recursion_All);
  // Only the names are compared, so the condition is free to hold a literal node of its own.
  ASSERT_EQ(inCond.List.size(), 1u);
  EXPECT_EQ(inCond.List.front()->Name, sinHandle->Name);
  CVisitor_List<CVariableRef> refs(select->CondBodies[0].Cond.get(), Recursion_All);
  ASSERT_EQ(refs.List.size(), 1u);
  EXPECT_EQ(refs.List.front()->getVar(), H);
}

TEST_F(HandleDispatch, OneTargetUnusedValueAndNoTarget) {
  // One target still tests the handle; without a result variable the
  // lambda has no value.
  auto one = run(handleCall({"abs"}, nullptr));
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->Exp);
  ASSERT_EQ(one->Stmts->Statements.size(), 1u);
  auto select = std::dynamic_pointer_cast<CIfStatement>(one->Stmts->Statements.front().ptr());
  ASSERT_TRUE(select);
  EXPECT_EQ(select->CondBodies.size(), 1u);

  // No target at all: nothing to run, and no if without branches.
  auto none = run(handleCall({}, T.var("tmp")));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Stmts->Statements.empty());
  // A result variable was given, so the lambda still has a value although there is no statement in
  // it.
  EXPECT_TRUE(none->Exp);
}

TEST_F(HandleDispatch, CallsThroughHandlesInsideTheMovedCallsAreDispatched) {
  auto outer = handleCall({"twice"}, T.var("tmp"));
  // twice(h(x)): the inner call through h is an argument of the target.
  auto inner = make_node<CFuncCallHandle>(T.pos(), useH());
  inner->Calls.push_back(target("abs"));
  inner->CallHandles.push_back(literal("abs"));
  // Both casts rely on target(), which wraps a user call in an expression statement.
  auto *moved = static_cast<CExpressionStatement *>(outer->Calls[0].get());
  static_cast<CFuncCall *>(moved->Exp.get())->addParamIn(inner);

  auto lambda = run(outer);
  ASSERT_TRUE(lambda);
  // One lambda is the outer dispatch itself, the other replaced h(x) inside the argument of twice,
  // so the visitor has to go on into the calls it moves.
  EXPECT_EQ(CVisitor_List<CLambdaExpr>(lambda.get(), Recursion_All).List.size(), 2u);
}
