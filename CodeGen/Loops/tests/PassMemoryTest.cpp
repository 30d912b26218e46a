// Memory placement of big variables: which variables move, where they go,
// their zeroing and, on the heap, a free on every way out of the block.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/Loops/PassMemory.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SUnit {
  SOptions Opt;
  std::shared_ptr<CTranslationUnit> TU;
  CTree T;
  // The last run said it changed the tree.
  bool Changed = false;

  SUnit() {
    TU = make_node<CTranslationUnit>(Opt);
    T.Fn->Name = "f";
    TU->InstFunc->insertFunc(T.Fn);
  }
  // A double array of `n` elements in `block` (the body by default).
  std::shared_ptr<CVariable> array(const std::string &name, int64_t n,
                                   std::shared_ptr<CBlock> block = nullptr) {
    auto b = block ? block : T.Fn->Body.ptr();
    auto v = b->Variables->insert(CPos(), name);
    v->getDT() = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
    v->getSize().setConstDimension(CSizeConstVec{n});
    return v;
  }
  // Runs the pass and names the statements it made after their calls, so
  // that the shape shows them: memset(a), free(a), "_" for a blank line.
  std::string run() {
    CPassMemory pass;
    pass.start(TU);
    Changed = pass.changedTree();
    for (auto &s : CVisitor_List<CStatement>(T.Fn->Body.get(), Recursion_All).List) {
      if (dyn_cast<CEmptyStatement>(s.get())) {
        T.Names[s.get()] = "_";
        continue;
      }
      auto *es = dyn_cast<CExpressionStatement>(s.get());
      auto *call = es ? dyn_cast<CFuncCallLibrary>(es->Exp.get()) : nullptr;
      if (!call || T.Names.count(s.get()))
        continue;
      auto ref = std::dynamic_pointer_cast<CVariableRef>(call->ParamIn[0]->Exp.ptr());
      T.Names[s.get()] = call->Name + "(" + (ref ? ref->getVar()->Name : "?") + ")";
    }
    return T.shape();
  }
};

std::string callName(const std::shared_ptr<CExpression> &e) {
  auto *c = dyn_cast<CFuncCall>(e.get());
  return c ? c->Name : std::string();
}

} // namespace

TEST(PassMemory, ThresholdIsExclusiveAndZeroTurnsThePassOff) {
  // 100 doubles are 800 bytes: placed only when strictly above the
  // threshold; 0 and "stack" place nothing.
  struct {
    int threshold;
    SOptions::EBigVarStorage storage;
    bool placed;
  } cases[] = {
      {800, SOptions::BigVarStorage_Static, false}, {799, SOptions::BigVarStorage_Static, true},
      {0, SOptions::BigVarStorage_Static, false},   {1, SOptions::BigVarStorage_Stack, false},
      {256, SOptions::BigVarStorage_Static, true},
  };
  for (auto &c : cases) {
    SUnit u;
    u.Opt.BigVarThreshold = c.threshold;
    u.Opt.BigVarStorage = c.storage;
    auto a = u.array("a", 100);
    auto small = u.array("s", 32);
    u.run();
    EXPECT_EQ(a->Static, c.placed) << c.threshold << " " << c.storage;
    EXPECT_FALSE(small->Static);
    // Nothing placed, the pass says it left the tree alone.
    EXPECT_EQ(u.Changed, c.placed) << c.threshold << " " << c.storage;
  }
}

TEST(PassMemory, InitialisersAndParameters) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Static;
  auto zero = u.array("z", 100);
  zero->setZeroInit();
  auto nonzero = u.array("n", 100);
  nonzero->Init = make_node<CCVarInit>(
      CPos(), std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 2.0)},
      nonzero->getDT());
  auto in = u.array("p", 100);
  u.T.Fn->addParam(CPos(), in, InOut_In);
  auto out = u.array("q", 100);
  u.T.Fn->addParam(CPos(), out, InOut_Out);
  u.T.body({u.T.ret("R")});

  // The zero initialiser becomes a memset before the first statement,
  // then a blank line; the non-zero one stays on the stack with its values.
  EXPECT_EQ(u.run(), "{memset(z) _ R}");
  EXPECT_TRUE(zero->Static);
  EXPECT_FALSE(zero->Init);
  EXPECT_FALSE(nonzero->Static);
  EXPECT_TRUE(nonzero->Init);
  EXPECT_FALSE(in->Static || in->Heap || in->bGlobal);
  EXPECT_FALSE(out->Static || out->Heap || out->bGlobal);
}

TEST(PassMemory, OuterBlocksFirstAndTheirOwnStart) {
  SUnit u;
  auto inner = u.T.block({u.T.call("C")});
  auto outerVar = u.array("a", 100);
  outerVar->setZeroInit();
  auto innerVar = u.array("b", 100, inner);
  innerVar->setZeroInit();
  u.T.body({u.T.call("B"), u.T.ifStmt("c", u.T.use(u.T.var("x")), inner)});
  EXPECT_EQ(u.run(), "{memset(a) _ B if(c{memset(b) _ C})}");
}

TEST(PassMemory, GlobalsAreNamedAfterTheFunctionWithoutClashes) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Global;
  auto a = u.array("a", 100);
  CTree other;
  other.Fn->Name = "h";
  u.TU->InstFunc->insertFunc(other.Fn);
  auto b = other.Fn->Body->Variables->insert(CPos(), "a");
  b->getDT() = a->getDT();
  b->getSize().setConstDimension(CSizeConstVec{100});
  // Taken already: a global of that name and a local that would hide it.
  auto old = make_node<CVariable>(CPos(), "g_h_a");
  u.TU->GlobalVars->insert(old);
  auto hiding = other.Fn->Body->Variables->insert(CPos(), "g_h_a2");
  hiding->getDT() = a->getDT();
  hiding->getSize().setType(CSize::SizeType_Scalar);
  u.run();

  EXPECT_EQ(a->Name, "g_" + u.T.Fn->getCName() + "_a");
  EXPECT_EQ(b->Name, "g_h_a3");
  EXPECT_TRUE(a->bGlobal && b->bGlobal);
  EXPECT_FALSE(u.T.Fn->Body->Variables->find(a->Name));
  EXPECT_FALSE(other.Fn->Body->Variables->find("a"));
  EXPECT_EQ(u.TU->GlobalVars->find(a->Name), a);
  EXPECT_EQ(u.TU->GlobalVars->find("g_h_a3"), b);
}

TEST(PassMemory, HeapFreesOnEveryExit) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Heap;
  u.Opt.Restrict = true;
  auto a = u.array("a", 100);
  a->setZeroInit();
  auto x = u.T.var("x");
  // An early return in a branch and the one that ends the body.
  u.T.body({u.T.call("A"), u.T.ifStmt("c", u.T.use(x), u.T.block({u.T.ret("R1")})), u.T.call("B"),
            u.T.ret("R2")});
  EXPECT_EQ(u.run(), "{memset(a) _ A if(c{free(a) R1}) B free(a) _ R2}");
  EXPECT_TRUE(a->Heap && a->Ptr && a->Restrict);
  // (T*)ZQV_assertalloc(malloc(sizeof(T))).
  auto *cast = dyn_cast<CCCast>(a->Init.get());
  ASSERT_TRUE(cast);
  EXPECT_TRUE(cast->bPtr);
  EXPECT_EQ(callName(cast->Exp.ptr()), "ZQV_assertalloc");
  auto *check = dyn_cast<CFuncCall>(cast->Exp.get());
  EXPECT_EQ(callName(check->ParamIn[0]->Exp.ptr()), "malloc");
}

TEST(PassMemory, HeapFallThroughEndAndLoopJumps) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Heap;
  auto x = u.T.var("x");
  // The array lives in a loop body: a break or continue there leaves its
  // block, one in a loop nested inside does not.
  auto body = u.T.block({});
  auto loop = u.T.whileStmt("w", u.T.use(x), body);
  auto innerBody = u.T.block({});
  auto inner = u.T.whileStmt("v", u.T.use(x), innerBody);
  innerBody->Statements.push_back(u.T.jump<CBreakStatement>("IB", inner));
  body->Statements.push_back(
      u.T.ifStmt("c", u.T.use(x), u.T.block({u.T.jump<CContinueStatement>("K", loop)})));
  body->Statements.push_back(inner);
  body->Statements.push_back(
      u.T.ifStmt("d", u.T.use(x), u.T.block({u.T.jump<CBreakStatement>("BR", loop)})));
  body->Statements.push_back(u.T.call("C"));
  auto a = u.array("a", 100, body);
  u.T.body({loop});
  EXPECT_EQ(u.run(), "{while(w{if(c{free(a) K}) while(v{IB}) if(d{free(a) BR}) C free(a) _})}");
  EXPECT_TRUE(a->Heap);
}

TEST(PassMemory, HeapBlockEndingInAJumpHasNoSecondFree) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Heap;
  auto x = u.T.var("x");
  auto body = u.T.block({});
  auto loop = u.T.whileStmt("w", u.T.use(x), body);
  body->Statements.push_back(u.T.call("C"));
  body->Statements.push_back(u.T.jump<CBreakStatement>("BR", loop));
  u.array("a", 100, body);
  u.T.body({loop});
  EXPECT_EQ(u.run(), "{while(w{C free(a) _ BR})}");
}

TEST(PassMemory, HeapKeepsAReturnedVariable) {
  SUnit u;
  u.Opt.BigVarStorage = SOptions::BigVarStorage_Heap;
  u.Opt.BigVarThreshold = 4;
  auto r = u.T.var("r");
  auto ret = make_node<CReturnStatement>(CPos(), u.T.use(r));
  u.T.body({ret});
  u.run();
  EXPECT_FALSE(r->Heap);
}

TEST(PassMemory, FunctionsOwnThreshold) {
  SUnit u;
  auto a = u.array("a", 100);
  u.T.Fn->getOptionsRef(u.Opt).BigVarThreshold = 0;
  CTree other;
  other.Fn->Name = "h";
  u.TU->InstFunc->insertFunc(other.Fn);
  auto b = other.Fn->Body->Variables->insert(CPos(), "b");
  b->getDT() = a->getDT();
  b->getSize().setConstDimension(CSizeConstVec{100});
  u.run();
  EXPECT_FALSE(a->Static);
  EXPECT_TRUE(b->Static);
}
