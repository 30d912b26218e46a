// Applying stored dimension orders to accesses and extents.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Loops/PassVarDimOrder.h"

using namespace MatrixAST;
using flowtest::CTree;

TEST(PassVarDimOrder, AccessesAndExtentsFollowTheOrder) {
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  CTree t;
  tu->InstFunc->insertFunc(t.Fn);
  auto x = t.var("x", false);
  x->getSize().setConstDimension(CSizeConstVec{3, 5});
  // The order {1, 0} swaps both dimensions: x(i, j) becomes x(j, i) and the extents {3, 5} become
  // {5, 3}.
  x->Layout.DimOrder = {1, 0};
  // The same shape without a stored order is the control: its subscripts and extents must come out
  // unchanged.
  auto y = t.var("y", false);
  y->getSize().setConstDimension(CSizeConstVec{3, 5});
  auto i = t.var("i"), j = t.var("j");
  auto access = [&](const std::shared_ptr<CVariable> &v) {
    return make_node<CArrayAccess>(t.pos(), CArrayAccessBase::Type_SubscriptAccess, t.use(v),
                                   std::vector<std::shared_ptr<CExpression>>{t.use(i), t.use(j)});
  };
  // The nodes are kept because the pass permutes the subscripts in place, and the checks read
  // these same objects.
  auto ax = access(x), ay = access(y);
  t.Fn->Body->Statements.push_back(t.assign("s1", i, ax));
  t.Fn->Body->Statements.push_back(t.assign("s2", j, ay));

  CPassVarDimOrder().start(tu);

  auto index = [](const std::shared_ptr<CArrayAccess> &a, size_t k) {
    return std::dynamic_pointer_cast<CVariableRef>(a->Access[k].ptr())->getVar()->Name;
  };
  EXPECT_EQ(index(ax, 0), "j");
  EXPECT_EQ(index(ax, 1), "i");
  // A moved subscript must still name the access as its parent.
  EXPECT_EQ(ax->Access[0]->getParentNode().get(), ax.get());
  EXPECT_EQ(index(ay, 0), "i");
  EXPECT_EQ(x->getSize().getConstDimension(), (CSizeConstVec{5, 3}));
  EXPECT_EQ(y->getSize().getConstDimension(), (CSizeConstVec{3, 5}));
}

// Three extents against an order of two entries must stop at the assertion. The pattern matches
// its text, so rewording that condition breaks this test.
TEST(PassVarDimOrderDeathTest, OrderOfAnotherLength) {
  CSizeConstVec v{1, 2, 3};
  EXPECT_DEATH(applyDimOrder(v, {1, 0}), "DimOrder.size\\(\\) == Access.size\\(\\)");
}
