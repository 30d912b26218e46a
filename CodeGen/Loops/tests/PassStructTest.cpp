// Structure variables gather their fields' initial values into one list.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Loops/PassStruct.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Members initialise in declaration order, so TU must follow O and S must follow T, from which
// they are built.
struct SStructUnit {
  SOptions O;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(O);
  CTree T;
  std::shared_ptr<CVariable> S = T.var("s");
  std::shared_ptr<CVariable> A, B;

  // Field a is created before b, and the tests rely on that order: entry 0 of a field list belongs
  // to a, entry 1 to b.
  SStructUnit() {
    TU->InstFunc->insertFunc(T.Fn);
    S->getDT().set(CDataType::DataType_Struct, 0, false, false, -1);
    A = field("a");
    B = field("b");
  }
  std::shared_ptr<CVariable> field(const std::string &name) {
    auto f = S->getSubElementCreate(name, CPos());
    f->getDT().set(CDataType::DataType_Float, 64, false, false, -1);
    f->getSize().setType(CSize::SizeType_Scalar);
    return f;
  }
};

// Gives -1 for an expression that is not a real constant, so a test should not use -1 as an
// expected value.
double constOf(const std::shared_ptr<CExpression> &e) {
  auto c = dyn_pointer_cast<CConstantReal>(e);
  return c ? c->getDouble() : -1;
}

} // namespace

TEST(PassStructVarInit, FieldValuesMoveIntoOneList) {
  SStructUnit u;
  // Only b gets a value, which forces the pass to fill in an entry for a ahead of it.
  u.B->Init = make_constdbl(CPos(), 3);
  CPassStruct_VarInit().start(u.TU);
  auto list = dyn_pointer_cast<CCVarInit>(u.S->Init.ptr());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Initializers.size(), 2u);
  // Field order; a field without a value of its own is zero.
  EXPECT_TRUE(isZeroInit(list->Initializers[0].ptr()));
  EXPECT_EQ(constOf(list->Initializers[1].ptr()), 3);
  // The values must have left the fields, not merely been copied into the list.
  EXPECT_FALSE(u.A->Init);
  EXPECT_FALSE(u.B->Init);
}

// Without a single field value the pass must not build a list of zeros.
TEST(PassStructVarInit, NoFieldValueNoList) {
  SStructUnit u;
  CPassStruct_VarInit().start(u.TU);
  EXPECT_FALSE(u.S->Init);
  EXPECT_FALSE(u.A->Init);
  EXPECT_FALSE(u.B->Init);
}

TEST(PassStructVarInit, OneListPerConstantDimension) {
  SStructUnit u;
  // Each dimension adds one level whatever its extent: {2, 3} gives two nested lists of one entry
  // each, with the field list inside them.
  u.S->getSize().setConstDimension(CSizeConstVec{2, 3});
  u.A->Init = make_constdbl(CPos(), 1);
  CPassStruct_VarInit().start(u.TU);
  auto outer = dyn_pointer_cast<CCVarInit>(u.S->Init.ptr());
  ASSERT_TRUE(outer);
  ASSERT_EQ(outer->Initializers.size(), 1u);
  auto middle = dyn_pointer_cast<CCVarInit>(outer->Initializers[0].ptr());
  ASSERT_TRUE(middle);
  ASSERT_EQ(middle->Initializers.size(), 1u);
  auto fields = dyn_pointer_cast<CCVarInit>(middle->Initializers[0].ptr());
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->Initializers.size(), 2u);
  EXPECT_EQ(constOf(fields->Initializers[0].ptr()), 1);
}
