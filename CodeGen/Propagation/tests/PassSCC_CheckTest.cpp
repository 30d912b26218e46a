// The checks after the propagation: which unsettled expression is reported,
// and top lattices as an internal failure.
#include "CodeGen/Propagation/PassSCC.h"

#include <gtest/gtest.h>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

using namespace MatrixAST;
using ELatticeStatus = CPassSCC::ELatticeStatus;
using ELatticeType = CPassSCC::ELatticeType;

namespace {

// Fills a pass with records that count as settled, lets each test spoil single lattices, and runs
// CheckBottom or CheckTop over them. CheckBottom reports a failure by ending the process with the
// error's number as exit code, and CheckTop by a failed assertion, so the failing cases run as
// exit and death tests. SetUp has an order to keep: the context needs the options, the pass needs
// the context, and InitRun comes before records are inserted.
struct SCCCheck : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::unique_ptr<CPassSCC> Pass;
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos::create("u.m"));
  std::shared_ptr<CVariable> Var = make_node<CVariable>(CPos::create("u.m"), "y");

  void SetUp() override {
    Options.In = "u.m";
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    // The error object outlives the fixture, so each test binds it to its own new context.
    QTVError::Error.Init(*Ctx);
    Ctx->Init();
    Pass = std::make_unique<CPassSCC>(*Ctx);
    Pass->InitRun();
  }
  static CPos at(int line) {
    return CPos(std::make_shared<std::string>("u.m"), SLineCol(line, 1), SLineCol(line, 2));
  }
  // A settled scalar double use of y at that line.
  CPassSCC::CExpInfo *use(int line, std::shared_ptr<CVariableRef> *out = nullptr) {
    auto ref = make_node<CVariableRef>(at(line), Var, UseDef_Use);
    if (out)
      *out = ref;
    // The caller may not ask for the reference, so the fixture holds the node itself until the
    // checks have run.
    Keep.push_back(ref);
    return settled(ref);
  }
  CPassSCC::CExpInfo *settled(const std::shared_ptr<CExpression> &e) {
    auto r = std::make_shared<CPassSCC::CExpInfo>();
    Pass->getRootContainer()->insert(Fn, nullptr, e, r);
    r->setStatus(CPassSCC::ENodeStatus::FinishLocked);
    // An unknown value is a normal outcome and no failure, unlike a size or data type at Bottom.
    r->LatticeVal.Status = ELatticeStatus::Bottom;
    CSize scalar;
    scalar.setType(CSize::SizeType_Scalar);
    r->LatticeSize.set(ELatticeStatus::Const, scalar);
    r->LatticeNDim.set(ELatticeStatus::Const, 2);
    r->LatticeDT.set(ELatticeStatus::Const, CDataType::makeDouble());
    r->LatticeValRange.set(ELatticeStatus::Const, CValRange());
    r->LatticeSubElement.Status = ELatticeStatus::Const;
    r->LatticeFuncHandle.Status = ELatticeStatus::Const;
    return r.get();
  }
  // Marks the size as given up at a chosen step. CheckBottom compares these steps, so a test
  // decides with changedAt which failure counts as the earliest.
  static void shapeFails(CPassSCC::CExpInfo *r, uint32_t changedAt) {
    r->LatticeSize.Status = ELatticeStatus::Bottom;
    r->LastChange[size_t(ELatticeType::Size)] = changedAt;
  }
  std::vector<std::shared_ptr<CNode>> Keep;
};

} // namespace

TEST_F(SCCCheck, SettledOrExemptExpressionsPass) {
  use(1);
  // A global parameter may stay unsettled.
  auto p = make_node<CParameterExpression>(at(2), make_constdbl(at(2), 1), InOut_In);
  // The flag alone exempts the parameter: its size and data type are both at Bottom below.
  p->GlobalParameter = true;
  Keep.push_back(p);
  auto *r = settled(p);
  shapeFails(r, 1);
  r->LatticeDT.Status = ELatticeStatus::Bottom;
  Pass->CheckBottom();
  Pass->CheckTop();
  SUCCEED();
}

// Asked for the operators, the check walk also writes the settled lattices
// of executable expressions into their formats; code that never runs keeps
// its own.
TEST_F(SCCCheck, TheCheckWalkWritesTheLatticesBackAndFindsTheOperators) {
  std::shared_ptr<CVariableRef> left, right, idle;
  auto *l = use(1, &left);
  CValRange vr;
  vr.Lower = 1;
  vr.Upper = 2;
  l->LatticeValRange.set(ELatticeStatus::Const, vr);
  use(1, &right);
  auto op = make_node<COperator>(at(1), nullptr, left, right);
  Keep.push_back(op);
  CPassSCC::CNodeInfo *opRecord = settled(op);
  // The lattices of idle stay filled as settled left them, so just the status can keep them out of
  // its format.
  use(3, &idle)->Status = CPassSCC::ENodeStatus::NotExecutable;
  std::vector<std::shared_ptr<CPassSCC::CExpInfo>> top;
  std::vector<std::shared_ptr<CPassSCC::CNodeInfo>> operators;
  Pass->CheckBottom(&top, &operators);
  EXPECT_TRUE(top.empty());
  ASSERT_EQ(operators.size(), 1u);
  EXPECT_EQ(operators[0].get(), opRecord);
  for (CExpression *e :
       {static_cast<CExpression *>(left.get()), static_cast<CExpression *>(op.get())}) {
    EXPECT_EQ(e->Format->DataType, CDataType::makeDouble());
    EXPECT_TRUE(e->Format->Size.isScalar());
    EXPECT_TRUE(e->Format->ValRange.Computed);
  }
  EXPECT_EQ(left->Format->ValRange.Lower, 1);
  EXPECT_EQ(left->Format->ValRange.Upper, 2);
  EXPECT_FALSE(idle->Format->DataType.isValid());
  EXPECT_FALSE(idle->Format->ValRange.Computed);
}

TEST_F(SCCCheck, UndefinedValueComesFirst) {
  // This failure has the earlier step, 1 against 9, and the earlier line, yet the undefined value
  // is reported: the kind of failure is weighed before the step.
  shapeFails(use(3), 1);
  auto *u = use(5);
  u->LatticeVal.set(ELatticeStatus::Const, make_node<CUndefValue>(at(1)));
  u->LastChange[size_t(ELatticeType::Val)] = 9;
  EXPECT_EXIT(Pass->CheckBottom(), testing::ExitedWithCode(14),
              "u.html: N00097 Note: Analyze mouse over information for more details\n"
              "(.|\n)*u.m\\(5:1-2\\): E00014 Error: Variable or function 'y' is not defined.");
}

TEST_F(SCCCheck, EarliestChangeOfTheFailingLatticeIsReported) {
  shapeFails(use(3), 7);
  shapeFails(use(4), 2);
  // The data type fails later in the rule order and takes its own mark.
  auto *dt = use(6);
  shapeFails(dt, 1);
  dt->LatticeDT.Status = ELatticeStatus::BottomRecalc;
  dt->LastChange[size_t(ELatticeType::DT)] = 5;
  EXPECT_EXIT(Pass->CheckBottom(), testing::ExitedWithCode(20),
              "N00097(.|\n)*u.m\\(4:1-2\\): E00020 Error: Could not infer shape.");
}

// A phi belongs to its phi statement and may stay unsettled; its uses may not.
TEST_F(SCCCheck, DataTypeFailureAtAUseNotAtThePhi) {
  auto def = make_node<CVariableRef>(at(2), Var, UseDef_Def);
  auto stmt = make_node<CPhiStatement>(at(2), def);
  auto phi = stmt->Exp.ptr();
  Keep.push_back(stmt);
  auto *r = settled(phi);
  r->LatticeDT.Status = ELatticeStatus::Bottom;
  std::shared_ptr<CVariableRef> later, first;
  use(9, &later)->LatticeDT.Status = ELatticeStatus::Bottom;
  use(7, &first);
  first->setSSADef(stmt->Exp->Def.get());
  later->setSSADef(stmt->Exp->Def.get());
  EXPECT_EXIT(Pass->CheckBottom(), testing::ExitedWithCode(95),
              "N00097(.|\n)*u.m\\(9:1-2\\): E00095 Error: Could not infer data type.");
}

TEST_F(SCCCheck, TopLatticesAreAnInternalFailure) {
  // Phi inputs may stay at top.
  auto def = make_node<CVariableRef>(at(2), Var, UseDef_Def);
  auto stmt = make_node<CPhiStatement>(at(2), def);
  auto in = make_node<CVariableRef>(at(2), Var, UseDef_Use);
  stmt->Exp->Use.push_back(in);
  Keep.push_back(stmt);
  settled(in)->LatticeVal.Status = ELatticeStatus::Top;
  Pass->CheckTop();

  // The phi input is still at Top here, and the expected count of 1 shows that it is left out.
  use(4)->LatticeValRange.Status = ELatticeStatus::Top;
  EXPECT_DEATH(Pass->CheckTop(), "SCC Error: Found 1 top lattice\\(s\\)(.|\n)*Assertion failed: "
                                 "false && \"top lattices\"");
}
