// Index checks on C-level accesses: which indices a level wraps, the
// arguments of the check, and nested accesses.
#include <gtest/gtest.h>

#include <set>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Loops/PassAssert.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SUnit {
  SOptions Opt;
  std::shared_ptr<CTranslationUnit> TU;
  CTree T;
  std::shared_ptr<CVariable> A, I, J;

  SUnit() {
    TU = make_node<CTranslationUnit>(Opt);
    TU->InstFunc->insertFunc(T.Fn);
    A = T.var("A", false);
    A->getSize().setConstDimension(CSizeConstVec{3, 4});
    I = index("i");
    J = index("j");
  }
  std::shared_ptr<CVariable> index(const std::string &name) {
    auto v = T.var(name);
    v->getDT() = CDataType().setSizeType();
    return v;
  }
  // A use of a size_t index whose value range is [lo, hi].
  std::shared_ptr<CExpression> idx(const std::shared_ptr<CVariable> &v, double lo, double hi) {
    auto r = T.use(v);
    r->getVR().setInterval(lo, hi);
    return r;
  }
  std::shared_ptr<CArrayAccess> read(std::vector<std::shared_ptr<CExpression>> indices) {
    return make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_CArrayAccess, T.use(A), indices);
  }
  void run(int level) {
    Opt.Assert = level;
    CPassAssert().start(TU);
  }
};

// The check number, the index and the dimension of a wrapped index; the
// number is -1 when the index is not wrapped.
struct SCheck {
  int64_t Number = -1;
  std::shared_ptr<CExpression> Index;
  int64_t Dim = -1;
};

SCheck check(const std::shared_ptr<CExpression> &e) {
  SCheck c;
  auto *call = dyn_cast<CFuncCallLibrary>(e.get());
  if (!call || call->Name != "ZQV_assertidx")
    return c;
  EXPECT_EQ(call->ParamIn.size(), 3u);
  EXPECT_EQ(call->getDT().Type, CDataType::DataType_SizeT);
  c.Number = get_constant(call->ParamIn[0]->Exp.ptr())->getInt64();
  EXPECT_EQ(c.Number, call->Id);
  c.Index = call->ParamIn[1]->Exp.ptr();
  c.Dim = get_constant(call->ParamIn[2]->Exp.ptr())->getInt64();
  return c;
}

} // namespace

TEST(PassAssert, LevelsChooseTheIndicesToCheck) {
  // Index 0 has the range [0, 2] (inside 3), index 1 [0, 4] (not inside 4).
  for (int level : {0, 1, 2}) {
    SUnit u;
    auto i = u.idx(u.I, 0, 2), j = u.idx(u.J, 0, 4);
    auto acc = u.read({i, j});
    u.T.body({u.T.assign("S", u.T.var("x"), acc)});
    u.run(level);
    SCheck c0 = check(acc->Access[0].ptr()), c1 = check(acc->Access[1].ptr());
    EXPECT_EQ(c0.Number >= 0, level >= 2) << level;
    EXPECT_EQ(c1.Number >= 0, level >= 1) << level;
    if (level >= 1) {
      EXPECT_EQ(c1.Index, j);
      EXPECT_EQ(c1.Dim, 4);
      EXPECT_EQ(c1.Index->getParentNode()->getParentNode().get(), acc->Access[1].get());
    }
    if (level >= 2) {
      EXPECT_EQ(c0.Index, i);
      EXPECT_EQ(c0.Dim, 3);
      EXPECT_NE(c0.Number, c1.Number);
    }
  }
}

TEST(PassAssert, ConstantsAndUnknownRanges) {
  SUnit u;
  // An unknown range fails the comparison; a constant is never checked.
  auto unknown = u.T.use(u.I);
  unknown->getVR().setInterval(std::nan(""), std::nan(""));
  auto acc = u.read({make_constsize(CPos(), 2), unknown});
  u.T.body({u.T.assign("S", u.T.var("x"), acc)});
  u.run(1);
  EXPECT_EQ(check(acc->Access[0].ptr()).Number, -1);
  EXPECT_EQ(check(acc->Access[1].ptr()).Index, unknown);
}

TEST(PassAssert, WritesAndNestedReads) {
  SUnit u;
  auto B = u.T.var("B", false);
  B->getSize().setConstDimension(CSizeConstVec{5});
  // A[B[i], j] = 1 at level 2: B's index is checked first, then the whole
  // index that holds the read.
  auto inner = make_node<CArrayAccess>(u.T.pos(), CArrayAccessBase::Type_CArrayAccess, u.T.use(B),
                                       std::vector<std::shared_ptr<CExpression>>{u.T.use(u.I)});
  // C-level references are scalars: the access names one element.
  auto use = u.T.use(u.A), def = make_node<CVariableRef>(u.T.pos(), u.A, UseDef_Def);
  use->getSize().setType(CSize::SizeType_Scalar);
  def->getSize().setType(CSize::SizeType_Scalar);
  auto write =
      make_node<CArrayAccessLValue>(u.T.pos(), CArrayAccessBase::Type_CArrayAccess, use, def,
                                    std::vector<std::shared_ptr<CExpression>>{inner, u.T.use(u.J)});
  u.T.body({std::static_pointer_cast<CStatement>(
      make_assignstatement(u.T.pos(), write, make_constdbl(CPos(), 1.0), false))});
  u.run(2);
  SCheck outer = check(write->Access[0].ptr());
  // B holds doubles: the check takes them through the defined conversion
  // to the size type.
  ASSERT_TRUE(outer.Index);
  auto cast = MatrixOperators::isop_typecast(outer.Index.get());
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->first.Type, CDataType::DataType_SizeT);
  EXPECT_EQ(inner->getParentNode(), outer.Index);
  SCheck nested = check(inner->Access[0].ptr());
  EXPECT_EQ(nested.Dim, 5);
  EXPECT_EQ(outer.Dim, 3);
  EXPECT_LT(nested.Number, outer.Number);
  EXPECT_EQ(check(write->Access[1].ptr()).Dim, 4);
  std::set<int64_t> numbers{outer.Number, nested.Number, check(write->Access[1].ptr()).Number};
  EXPECT_EQ(numbers.size(), 3u);
}
