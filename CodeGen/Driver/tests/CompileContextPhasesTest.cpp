#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Driver/PassDuplicateFunctions.h"
#include "CodeGen/Frontend/PassGlobal.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Driver/Visitor_Range.h"
#include "CodeGen/Driver/Visitor_WarnUnused.h"

using namespace MatrixAST;

namespace {

struct Fixture : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CTranslationUnit> TU;
  std::shared_ptr<CFunction> Caller;

  void SetUp() override {
    Options.In = "t.m";
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    Ctx->Init();
    TU = Ctx->getTranslationUnit();
    Caller = make_node<CFunction>(CPos::create("t.m"));
    Caller->Mode = CFunction::Instantiated;
    TU->InstFunc->insertFunc(Caller);
  }

  // A parsed template f(a, b) -> (r, s).
  std::shared_ptr<CFunction> makeTemplate(const std::string &name, bool varargin = false) {
    auto f = make_node<CFunction>(CPos::create("f.m"));
    f->Name = name;
    f->addParam(CPos(), "a", InOut_In);
    f->addParam(CPos(), "b", InOut_In);
    f->addParam(CPos(), "r", InOut_Out);
    f->addParam(CPos(), "s", InOut_Out);
    f->VarArgIn = varargin;
    f->changeMode(CFunction::Created, CFunction::Parsed);
    return f;
  }

  // A call inside the caller with nIn inputs and nOut outputs.
  std::shared_ptr<CFuncCallUser> makeCall(const std::string &name, size_t nIn, size_t nOut) {
    auto pos = CPos(std::make_shared<std::string>("t.m"), SLineCol(3, 5), SLineCol(3, 12));
    auto call = make_node<CFuncCallUser>(pos, name);
    for (size_t i = 0; i < nIn; ++i)
      call->addParamIn(make_constdbl(pos, double(i)));
    for (size_t i = 0; i < nOut; ++i)
      call->addParamOut(make_node<CVariableRef>(
          pos, Caller->Body->Variables->insert(pos, "o" + std::to_string(i)), UseDef_Def));
    Caller->Body->Statements.push_back(make_node<CExpressionStatement>(pos, call, false));
    return call;
  }
};

} // namespace

TEST_F(Fixture, ThreeInstancesAreNumbered) {
  auto tmpl = makeTemplate("f");
  std::vector<std::shared_ptr<CFuncCallUser>> calls;
  std::vector<std::shared_ptr<CFunction>> insts;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(makeCall("f", 2, 2));
    calls.back()->setFunction(tmpl);
    insts.push_back(Ctx->InstantiateFunc(tmpl, calls.back()));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(insts[i]->Name, "f_" + std::to_string(i + 1));
    EXPECT_EQ(calls[i]->Name, insts[i]->Name);
    EXPECT_EQ(insts[i]->Mode, CFunction::Instantiated);
    EXPECT_EQ(insts[i]->Template.lock(), tmpl);
    EXPECT_EQ(calls[i]->getFunction(), insts[i]);
  }
  EXPECT_TRUE(tmpl->Caller.empty());
  EXPECT_EQ(Ctx->getReport()->GetInstFunc(insts[2]->Id)->CName, "f_3");
}

// Decisions are named by the call path: the name the program calls each
// function by (not the instance's), indexed only where the caller calls that
// name more than once.
TEST_F(Fixture, DecisionCallPathsUseTheSourceNames) {
  auto f = makeTemplate("f");
  auto g = makeTemplate("g");
  std::vector<std::shared_ptr<CFunction>> fs;
  for (int i = 0; i < 2; ++i) {
    auto call = makeCall("f", 2, 2);
    call->setFunction(f);
    fs.push_back(Ctx->InstantiateFunc(f, call));
  }
  auto gCall = makeCall("g", 2, 2);
  gCall->setFunction(g);
  auto gInst = Ctx->InstantiateFunc(g, gCall);
  ASSERT_EQ(fs[1]->Name, "f_2");

  // g called once from the second instance of f.
  auto inner = make_node<CFuncCallUser>(CPos(), "g");
  inner->addParamIn(make_constdbl(CPos(), 1.0));
  fs[1]->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), inner, false));
  inner->setFunction(g);
  auto nested = Ctx->InstantiateFunc(g, inner);

  CPassSCC::CDecisionContainer d;
  EXPECT_EQ(d.getCallPath(Caller), "main");
  EXPECT_EQ(d.getCallPath(fs[0]), "main.f[0]");
  EXPECT_EQ(d.getCallPath(fs[1]), "main.f[1]");
  EXPECT_EQ(d.getCallPath(gInst), "main.g");
  EXPECT_EQ(d.getCallPath(nested), "main.f[1].g");
  // Taken from the cache once computed.
  fs[0]->Name = "renamed";
  EXPECT_EQ(d.getCallPath(fs[0]), "main.f[0]");
}

TEST_F(Fixture, VararginShortCallsAndSurplusOutputs) {
  auto tmpl = makeTemplate("g", true);
  auto wide = makeCall("g", 5, 2);
  wide->setFunction(tmpl);
  auto inst = Ctx->InstantiateFunc(tmpl, wide);
  auto &in = inst->getParam(InOut_In);
  ASSERT_EQ(in.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(in[2 + i]->Exp.ptr());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->getVar()->Name, "varargin" + std::to_string(i + 1));
  }

  // One input and one output: a weak undefined second argument, and the
  // second output is removed from this instance only.
  auto shortCall = makeCall("g", 1, 1);
  shortCall->setFunction(tmpl);
  auto small = Ctx->InstantiateFunc(tmpl, shortCall);
  EXPECT_EQ(small->getRealParamCount(InOut_Out), 1u);
  EXPECT_EQ(tmpl->getRealParamCount(InOut_Out), 2u);
  EXPECT_EQ(inst->getRealParamCount(InOut_Out), 2u);
  ASSERT_EQ(shortCall->ParamIn.size(), 2u);
  auto undef = std::dynamic_pointer_cast<CUndefValue>(shortCall->ParamIn[1]->Exp.ptr());
  ASSERT_TRUE(undef);
  EXPECT_TRUE(undef->isWeak());
  EXPECT_EQ(undef->Index, 1);
  EXPECT_EQ(undef->getInfo(), "UndefValue<weak-undef>");
  EXPECT_EQ(undef->Pos.Begin, SLineCol(3, 11));
  EXPECT_EQ(undef->Pos.End, SLineCol(3, 11));
  EXPECT_EQ(shortCall->ParamIn[0]->Connected.lock(), small->getParam(InOut_In)[0].ptr());
}

namespace {
std::shared_ptr<CExpression> plus(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
  auto e = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, a, b);
  // A range takes scalar bounds as they are.
  e->getSize().setType(CSize::SizeType_Scalar);
  return e;
}
} // namespace

TEST_F(Fixture, RangeRewrite) {
  auto n = Caller->Body->Variables->insert(CPos(), "n");
  auto ref = [&] { return make_node<CVariableRef>(CPos(), n, UseDef_Use); };
  auto range = make_node<CColonVector>(CPos(), plus(ref(), make_constdbl(CPos(), 1)),
                                       plus(ref(), make_constdbl(CPos(), 5)));
  auto stmt = make_node<CExpressionStatement>(CPos(), range, false);
  Caller->Body->Statements.push_back(stmt);
  CVisitor_Range v(*Ctx);
  v.visit_any(stmt->Exp.get(), "Exp");

  // ((0+1):(0+5)) + n
  auto top = std::dynamic_pointer_cast<COperator>(stmt->Exp.ptr());
  ASSERT_TRUE(top);
  EXPECT_EQ(MatrixOperators::getCompBinaryOp(top.get()), ScalarOperators::Add);
  EXPECT_EQ(top->Child[0].get(), range.get());
  auto off = std::dynamic_pointer_cast<CVariableRef>(top->Child[1].ptr());
  ASSERT_TRUE(off);
  EXPECT_EQ(off->getVar(), n);
  auto start = std::dynamic_pointer_cast<COperator>(range->Start.ptr());
  ASSERT_TRUE(start);
  auto zero = std::dynamic_pointer_cast<CConstantReal>(start->Child[0].ptr());
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->getDouble(), 0.0);
  stmt->check();
  EXPECT_EQ(range->getParentNode(), top);

  // 1:n has no common variable term.
  auto plain = make_node<CColonVector>(CPos(), make_constdbl(CPos(), 1), ref());
  auto stmt2 = make_node<CExpressionStatement>(CPos(), plain, false);
  Caller->Body->Statements.push_back(stmt2);
  v.visit_any(stmt2->Exp.get(), "Exp");
  EXPECT_EQ(stmt2->Exp.get(), plain.get());
}

TEST_F(Fixture, WarnUnused) {
  QTVError::Error.Init(*Ctx);
  auto f = make_node<CFunction>(CPos::create("t.m"));
  auto pos = CPos(std::make_shared<std::string>("t.m"), SLineCol(1, 1), SLineCol(1, 2));
  auto x = f->Body->Variables->insert(pos, "x");
  auto i = f->Body->Variables->insert(pos, "i");
  auto assignX = make_node<CAssignStatement>(
      pos,
      make_node<CAssignExpression>(pos, make_node<CVariableRef>(pos, x, UseDef_Def),
                                   make_constdbl(pos, 1)),
      false);
  f->Body->Statements.push_back(assignX);
  f->Body->Statements.push_back(
      make_node<CForStatement>(pos, pos, make_node<CVariableRef>(pos, i, UseDef_Def),
                               make_constdbl(pos, 1), make_node<CBlock>(pos)));

  const int before = QTVError::Error.WarningCount;
  testing::internal::CaptureStderr();
  CVisitor_WarnUnused w;
  w.visit_any(f.get(), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("W00053 Warning: Variable x not used."), std::string::npos) << err;
  EXPECT_EQ(err.find("Variable i"), std::string::npos) << err;
  EXPECT_EQ(QTVError::Error.WarningCount, before + 1);
}

TEST_F(Fixture, DuplicateFunctionsPerCall) {
  auto tmpl = makeTemplate("h");
  std::vector<std::shared_ptr<CFuncCallUser>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(makeCall("h", 2, 2));
    calls.back()->setFunction(tmpl);
  }
  auto inst = Ctx->InstantiateFunc(tmpl, calls[0]);
  calls[1]->setFunction(inst);
  calls[2]->setFunction(inst);
  ASSERT_EQ(inst->Caller.size(), 3u);

  // The pipeline duplicates after SSA form, graph and blocks are gone.
  std::shared_ptr<CNode> root = inst;
  CVisitor_RemoveSSA().visit(root, "");
  CVisitor_RemoveCFG().visit(root.get(), "");
  CVisitor_RemoveBB().visit(root, "");
  CPassDuplicateFunctions(*Ctx).start(TU);
  std::vector<std::shared_ptr<CFunction>> list;
  for (auto &f : TU->InstFunc->Function)
    list.push_back(f.ptr());
  ASSERT_EQ(list.size(), 4u); // caller + three copies
  EXPECT_EQ(list[3], inst);   // clones come before the original
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(list[i]->Caller.size(), 1u);
  EXPECT_EQ(inst->Caller.begin()->first, calls[2]->Id); // keeps its last call
  EXPECT_EQ(list[1]->Name, "h_2");
  EXPECT_EQ(list[2]->Name, "h_3");
  EXPECT_EQ(inst->Name, "h_1");
  for (auto &c : calls)
    EXPECT_EQ(c->Name, c->getFunction()->Name);
}

TEST_F(Fixture, SetOptionChangesOnlyThatOption) {
  auto f = makeTemplate("k");
  const int debugBefore = Options.Debug;
  Ctx->setOption("unroll-threshold", "7", f);
  ASSERT_TRUE(f->OwnOptions);
  EXPECT_EQ(f->OwnOptions->UnrollThreshold.get(), 7);
  EXPECT_EQ(Options.UnrollThreshold.get(), 25);
  EXPECT_EQ(f->OwnOptions->Debug.get(), debugBefore);

  Options.WarningLevel = 1;
  Ctx->setOption("note-level", "3", nullptr);
  EXPECT_EQ(Options.NoteLevel.get(), 3);
  EXPECT_EQ(Options.WarningLevel.get(), 1); // untouched: no defaults are re-applied
}

TEST_F(Fixture, SetOptionRejectsInputOptions) {
  EXPECT_EXIT(Ctx->setOption("in", "x.m", nullptr), ::testing::ExitedWithCode(1), "Error: ");
  EXPECT_EXIT(Ctx->setOption("lang", "matlab", nullptr), ::testing::ExitedWithCode(1), "Error: ");
  EXPECT_EXIT(Ctx->setOption("note-level", "abc", nullptr), ::testing::ExitedWithCode(1),
              "Error: ");
}

// Only a parsed (cloned) template can be instantiated; the failed check
// names the condition of the mode change.
TEST_F(Fixture, InstantiatingAnUnparsedFunctionFailsTheModeCheck) {
  auto tmpl = makeTemplate("h");
  tmpl->Mode = CFunction::Instantiated;
  auto call = makeCall("h", 2, 2);
  call->setFunction(tmpl);
  EXPECT_DEATH(Ctx->InstantiateFunc(tmpl, call),
               "Assertion failed: Mode == from, file .*MatrixAST_Function.cpp");
}

// The main function must have exactly one parsed function in its entry.
TEST_F(Fixture, MainFunctionEntryMustHoldOneFunction) {
  EXPECT_DEATH(Ctx->InstantiateFunc("", CQTVPath(EQTVDirectory::in, "none.m")),
               "Assertion failed: UF, file");
}

// A global variable of an instance is the translation unit's one: every
// instance shares it, the template's own variable is left alone.
TEST_F(Fixture, InstancesShareTheGlobalVariable) {
  auto tmpl = makeTemplate("gl");
  auto pos = CPos(std::make_shared<std::string>("f.m"), SLineCol(2, 1), SLineCol(2, 2));
  auto g = tmpl->Body->Variables->insert(pos, "g");
  g->bGlobal = true;
  // As a global statement does, the registry's container gets the name.
  CPassGlobal::makeGlobalVar(Ctx->getFuncContainer()->getVariables(), g);
  auto ref = make_node<CVariableRef>(pos, g, UseDef_Def);
  tmpl->Body->Statements.push_back(make_node<CAssignStatement>(
      pos, make_node<CAssignExpression>(pos, ref, make_constdbl(pos, 1)), false));

  std::vector<std::shared_ptr<CFunction>> insts;
  for (int i = 0; i < 2; ++i) {
    auto call = makeCall("gl", 2, 2);
    call->setFunction(tmpl);
    insts.push_back(Ctx->InstantiateFunc(tmpl, call));
  }
  auto global = TU->GlobalVars->find("g");
  ASSERT_TRUE(global);
  EXPECT_TRUE(global->bGlobal);
  EXPECT_NE(global, g);
  EXPECT_EQ(ref->getVar(), g);
  for (auto &inst : insts) {
    CVisitor_List<CVariableRef> refs(inst.get(), Recursion_All);
    bool found = false;
    for (auto &r : refs.List)
      if (r->getVar() && r->getVar()->Name == "g") {
        EXPECT_EQ(r->getVar(), global);
        found = true;
      }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(CPassGlobal::makeGlobalVar(TU->GlobalVars.ptr(), g), global);
}

// The lattice propagation loads a call by instantiating its template.
TEST_F(Fixture, SCCLoadFuncInstantiatesTheCallsTemplate) {
  auto tmpl = makeTemplate("ld");
  auto call = makeCall("ld", 2, 2);
  call->setFunction(tmpl);
  auto inst = CPassSCC(*Ctx).LoadFunc(call);
  ASSERT_TRUE(inst);
  EXPECT_NE(inst, tmpl);
  EXPECT_EQ(call->getFunction(), inst);
  EXPECT_EQ(inst->Template.lock(), tmpl);
  EXPECT_EQ(inst->Mode, CFunction::Instantiated);
  EXPECT_EQ(inst->getParent<CFunctionContainer>(), TU->InstFunc.ptr());
}
