// The one search for the loop transformations that the program asks for:
// a request anywhere in the unit lets the passes run, and a unit without
// one is left alone.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Loops/PassLoopRequests.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SUnit {
  SOptions O;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(O);
  CTree T;
  std::shared_ptr<CStatement> Inner;
  std::shared_ptr<CFuncCallSpecial> Mark;

  // x = 1; if x, y = x; end: the request goes on the nested assignment.
  SUnit() {
    TU->InstFunc->insertFunc(T.Fn);
    auto x = T.var("x"), y = T.var("y");
    T.Fn->Body->Statements.push_back(T.assign("s1", x, 1.0));
    Inner = T.assign("s2", y, T.use(x));
    T.Fn->Body->Statements.push_back(T.ifStmt("c", T.use(x), T.block({Inner})));
  }

  void annotate(ESpecialFuncType kind) {
    Mark = make_node<CFuncCallSpecial>(CPos(), "mark", kind, SideEffects_No);
    auto ms = make_node<CExpressionStatement>(CPos(), Mark, false);
    ms->Ignore = true;
    T.Fn->Body->Statements.push_front(ms);
    Inner->Annotations.push_back(node_weak_ptr<CExpression>(Mark));
  }
};

} // namespace

TEST(PassLoopRequests, StatementRequests) {
  struct {
    ESpecialFuncType Kind;
    bool Asked;
  } cases[] = {
      {SpecialFunc_LoopUnroll, true},
      {SpecialFunc_LoopFission, true},
      {SpecialFunc_OpenCL, true},
      // Annotations of other kinds ask for none of the three.
      {SpecialFunc_ParamCanMerge, false},
  };
  for (auto &c : cases) {
    SUnit u;
    EXPECT_FALSE(CPassLoopRequests::anyAsked(u.TU));
    u.annotate(c.Kind);
    EXPECT_EQ(CPassLoopRequests::anyAsked(u.TU), c.Asked) << int(c.Kind);
  }
}

TEST(PassLoopRequests, DimensionOrderOfAField) {
  SUnit u;
  auto s = u.T.var("s", false);
  auto field = make_node<CVariable>(CPos(), std::string("f"));
  s->SubElements.set("f", field);
  EXPECT_FALSE(CPassLoopRequests::anyAsked(u.TU));
  field->Layout.DimOrder = {1, 0};
  EXPECT_TRUE(CPassLoopRequests::anyAsked(u.TU));
}
