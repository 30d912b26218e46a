// Size expressions of loop nests and the conversions between subscripts
// and column-major linear indices.
#include <gtest/gtest.h>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Loops/LoopifySize.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"

using namespace MatrixAST;
using exp_ptr = CLoopifySize::exp_ptr;
using exp_list = CLoopifySize::exp_list;

namespace {

CDataType sizeType() { return CDataType().setSizeType(); }
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const CDataType I32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);

std::string text(const exp_ptr &e) { return CVisitor_PrintExpression::toString(e); }
// The text without reference ids.
std::string plain(const exp_ptr &e) {
  std::string t = text(e), r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '<') {
      size_t j = i + 1;
      while (j < t.size() && isdigit((unsigned char)t[j]))
        ++j;
      if (j < t.size() && t[j] == '>' && j > i + 1) {
        i = j;
        continue;
      }
    }
    r += t[i];
  }
  return r;
}

std::shared_ptr<CVariable> scalarVar(std::shared_ptr<CFunction> f, const std::string &name,
                                     const CDataType &dt) {
  auto v = f->Body->Variables->insert(CPos(), name);
  v->Scalar = true;
  v->getDT() = dt;
  v->getSize().setType(CSize::SizeType_Scalar);
  return v;
}

exp_ptr use(const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(CPos(), v, UseDef_Use);
}

int64_t value(const exp_ptr &e) {
  auto c = get_constant(e);
  EXPECT_TRUE(c) << text(e);
  return c ? c->getInt64() : -1;
}

// The size rules with a context of their own; lowering a size leaves it as
// it is.
class CSizer : public CLoopifySize {
public:
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos());
  size_var_map SizeVars;
  bool InSize = false;
  int Lowered = 0;

  std::shared_ptr<CFunction> getCurFunction() override { return Fn; }
  exp_ptr Loopify(const exp_list &, exp_ptr e) override { return e; }
  bool CanUnroll(int64_t, exp_ptr) override { return false; }

protected:
  size_var_map &getSizeVars() override { return SizeVars; }
  bool &getInSize() override { return InSize; }
  void preserveContext(const std::function<void()> &f) override {
    auto keepVars = SizeVars;
    bool keepIn = InSize;
    f();
    SizeVars = keepVars;
    InSize = keepIn;
  }
  void loopifyScalar(exp_ptr &) override { ++Lowered; }
};

} // namespace

TEST(LoopifyIndex, Index2SubscriptionIsColumnMajor) {
  // One dimension: the index itself, as a copy.
  auto i = make_constsize(4);
  auto one = CLoopifySize::Index2Subscription(exp_list{i}, exp_list{make_constsize(9)});
  EXPECT_NE(one.get(), i.get());
  EXPECT_EQ(value(one), 4);
  // ((i2 * S1) + i1) * S0 + i0 for (1, 2, 3) in 4 x 5 x 6.
  auto lin = CLoopifySize::Index2Subscription(
      exp_list{make_constsize(1), make_constsize(2), make_constsize(3)},
      exp_list{make_constsize(4), make_constsize(5), make_constsize(6)});
  EXPECT_EQ(value(lin), 1 + 4 * (2 + 5 * 3));
}

TEST(LoopifyIndex, Subscription2IndexFoldsSingletons) {
  CSizer z;
  auto s = use(scalarVar(z.Fn, "s", sizeType()));
  auto n = use(scalarVar(z.Fn, "n", sizeType()));
  auto m = use(scalarVar(z.Fn, "m", sizeType()));
  auto c1 = [] { return make_constsize(1); };
  struct Case {
    exp_list Size;
    std::vector<std::string> Expect;
  };
  std::vector<Case> cases = {
      // The last dimension is not a singleton: the first takes the remainder
      // by 1 (which folds to 0), and no division is made for it.
      {{c1(), n}, {"0", "s"}},
      // n x 1: no remainder at all, and no division for the singleton.
      {{n, c1()}, {"s", "divtrunc(s, n)"}},
      {{c1(), c1()}, {"s", "s"}},
      // Only the last non-singleton dimension goes without a remainder.
      {{n, m, c1()}, {"rem(s, n)", "divtrunc(s, n)", "divtrunc(divtrunc(s, n), m)"}},
  };
  for (auto &c : cases) {
    auto r = CLoopifySize::Subscription2Index(s, c.Size);
    ASSERT_EQ(r.size(), c.Expect.size());
    for (size_t k = 0; k < r.size(); ++k)
      EXPECT_EQ(plain(r[k]), c.Expect[k]) << k;
  }
  EXPECT_TRUE(CLoopifySize::Subscription2Index(s, exp_list{}).empty());
}

TEST(LoopifyIndex, SubscriptionsRoundTripOnConstants) {
  // Linear 17 in 4 x 5 is (1, 4); back to 17.
  auto sub = CLoopifySize::Subscription2Index(make_constsize(17),
                                              exp_list{make_constsize(4), make_constsize(5)});
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(value(sub[0]), 1);
  EXPECT_EQ(value(sub[1]), 4);
  EXPECT_EQ(
      value(CLoopifySize::Index2Subscription(sub, exp_list{make_constsize(4), make_constsize(5)})),
      17);
}

TEST(LoopifyIndex, CastAccessMakesSubscriptsZeroBased) {
  CSizer z;
  // double k: size_t(k) - 1, in size_t.
  auto kd = use(scalarVar(z.Fn, "k", D));
  auto rd = CLoopifySize::castAccess(kd);
  EXPECT_EQ(rd->getDT(), sizeType());
  auto subD = std::dynamic_pointer_cast<COperator>(rd);
  ASSERT_TRUE(subD);
  EXPECT_TRUE(MatrixOperators::isop_typecast(subD->Child[0].get())) << text(rd);
  EXPECT_EQ(value(subD->Child[1].ptr()), 1);
  // int32 k: k - 1 in int32, without a conversion.
  auto ki = use(scalarVar(z.Fn, "j", I32));
  auto ri = CLoopifySize::castAccess(ki);
  EXPECT_EQ(ri->getDT(), I32);
  auto subI = std::dynamic_pointer_cast<COperator>(ri);
  ASSERT_TRUE(subI);
  EXPECT_EQ(subI->Child[0].get(), ki.get());
  // A constant folds: 3 becomes 2.
  EXPECT_EQ(value(CLoopifySize::castAccess(make_const(CPos(), 3.0, D))), 2);
}

TEST(LoopifySize, ConstantExtentsAndColonRanges) {
  CSizer z;
  auto a = z.Fn->Body->Variables->insert(CPos(), "a");
  a->getDT() = D;
  a->Fixed = true;
  a->getSize().setConstDimension(2, 3);
  EXPECT_EQ(value(z.LoopifySize(use(a), 0)), 2);
  EXPECT_EQ(value(z.LoopifySize(use(a), 1)), 3);
  // 1:1 is 1 x 1 through its constant size.
  auto one =
      make_node<CColonVector>(CPos(), make_const(CPos(), 1.0, D), make_const(CPos(), 1.0, D));
  one->getDT() = D;
  one->getSize().setConstDimension(1, 1);
  EXPECT_EQ(value(z.LoopifySize(one, 0)), 1);
  EXPECT_EQ(value(z.LoopifySize(one, 1)), 1);
}

TEST(LoopifySize, VariableSizeReadsTheSizeElementAndReusesSizeVariables) {
  CSizer z;
  auto b = z.Fn->Body->Variables->insert(CPos(), "b");
  b->getDT() = D;
  CSizeIntervalVec iv(2);
  iv[0].set(0, 10);
  iv[1].set(1, 1);
  b->getSize().setConstRangeDimension(iv);
  auto ref = use(b);
  ref->getSize().setType(CSize::SizeType_Unknown);

  // Dimension 0 is read from b's size element, entry 0, bounded by 10.
  auto s = z.LoopifySize(ref, 0);
  auto acc = std::dynamic_pointer_cast<CArrayAccess>(s);
  ASSERT_TRUE(acc) << text(s);
  EXPECT_EQ(acc->Type, CArrayAccessBase::Type_CArrayAccess);
  auto sizeRef = std::dynamic_pointer_cast<CVariableRef>(acc->Exp.ptr());
  ASSERT_TRUE(sizeRef);
  EXPECT_EQ(sizeRef->getElement(), CVariableRef::Element_Size);
  EXPECT_EQ(sizeRef->getVar(), b);
  EXPECT_EQ(value(acc->Access[0].ptr()), 0);
  EXPECT_EQ(acc->getDT(), sizeType());
  EXPECT_EQ(acc->getVR().Upper, 10);
  EXPECT_EQ(z.Lowered, 1);
  EXPECT_FALSE(z.InSize);

  // With a "size" variable holding that expression, the second request
  // reads the variable.
  auto sizeVar = scalarVar(z.Fn, "size1", sizeType());
  z.SizeVars[sizeVar] = MatrixAST::clone(s);
  auto again = z.LoopifySize(ref, 0);
  auto vr = std::dynamic_pointer_cast<CVariableRef>(again);
  ASSERT_TRUE(vr) << text(again);
  EXPECT_EQ(vr->getVar(), sizeVar);
  EXPECT_EQ(vr->getUseDef(), UseDef_Use);
  // Another dimension is computed anew.
  EXPECT_FALSE(std::dynamic_pointer_cast<CVariableRef>(z.LoopifySize(ref, 1)));
}

TEST(LoopifySize, SizeElementTargets) {
  CSizer z;
  auto b = z.Fn->Body->Variables->insert(CPos(), "b");
  b->getDT() = D;
  auto ref = use(b);
  // The whole size vector.
  auto whole =
      std::dynamic_pointer_cast<CVariableRef>(CLoopifySize::createSizeVref(ref, UseDef_Use, -1));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->getElement(), CVariableRef::Element_Size);
  EXPECT_TRUE(whole->getSize().isScalar());
  // An assignment target of entry 1: a C-level indexed target over b's size.
  auto def = std::dynamic_pointer_cast<CArrayAccessLValue>(
      CLoopifySize::createSizeVref(ref, UseDef_Def, 1));
  ASSERT_TRUE(def);
  EXPECT_EQ(def->Type, CArrayAccessBase::Type_CArrayAccess);
  EXPECT_EQ(def->VarDef->getUseDef(), UseDef_Def);
  EXPECT_EQ(def->VarUse->getUseDef(), UseDef_Use);
  EXPECT_EQ(def->VarDef->getElement(), CVariableRef::Element_Size);
  EXPECT_EQ(value(def->Access[0].ptr()), 1);
}

TEST(LoopifySize, ExpressionVectors) {
  auto a = make_constsize(1), b = make_constsize(2);
  EXPECT_EQ(make_expvector(a, b, nullptr, make_constsize(3)).size(), 2u);
  EXPECT_TRUE(make_expvector(nullptr, a).empty());
  EXPECT_EQ(make_constsize(5)->getDT(), sizeType());
}

TEST(LoopifySize, IndexedReadsAndAssignments) {
  CSizer z;
  auto a = z.Fn->Body->Variables->insert(CPos(), "A");
  a->getDT() = D;
  auto j = z.Fn->Body->Variables->insert(CPos(), "J");
  j->getDT() = D;
  j->Fixed = true;
  j->getSize().setConstDimension(2, 2);
  auto k = z.Fn->Body->Variables->insert(CPos(), "K");
  k->getDT() = D;
  k->Fixed = true;
  k->getSize().setConstDimension(1, 4);
  auto unknown = [](exp_ptr e) {
    e->getDT() = D;
    e->getSize().setType(CSize::SizeType_Unknown);
    return e;
  };
  // A(2, J): one row, as many columns as J has elements.
  auto read =
      unknown(make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, use(a),
                                      exp_list{make_const(CPos(), 2.0, D), use(j)}));
  EXPECT_EQ(value(z.LoopifySize(read, 0)), 1);
  EXPECT_EQ(value(z.LoopifySize(read, 1)), 4);
  // A(J) in MATLAB with result and index dimensions set: 1 apart from the
  // result dimension, which takes the index's extent along its dimension.
  auto lin = std::dynamic_pointer_cast<CArrayAccess>(unknown(make_node<CArrayAccess>(
      CPos(), CArrayAccessBase::Type_LinearAccess, use(a), exp_list{use(j)})));
  lin->ExpVectorDim = 0;
  lin->IndexVectorDim = 1;
  EXPECT_EQ(value(z.LoopifySize(lin, 0)), 2);
  EXPECT_EQ(value(z.LoopifySize(lin, 1)), 1);
  // In Scilab the linear read is a column of the index's element count.
  z.Fn->Language = Language_Scilab;
  EXPECT_EQ(value(z.LoopifySize(lin, 0)), 4);
  EXPECT_EQ(value(z.LoopifySize(lin, 1)), 1);
  // ... but a row where the size rules made it one (its first extent is the
  // constant 1, its second known only at run time).
  auto row = std::dynamic_pointer_cast<CArrayAccess>(make_node<CArrayAccess>(
      CPos(), CArrayAccessBase::Type_LinearAccess, use(a), exp_list{use(j)}));
  row->getDT() = D;
  row->getSize().setConstNDim(2);
  const CDataType S = CDataType().setSizeType();
  row->getSize().setDimension(make_const(CPos(), int64_t(1), S), use(scalarVar(z.Fn, "n", S)));
  EXPECT_EQ(value(z.LoopifySize(row, 0)), 1);
  EXPECT_EQ(value(z.LoopifySize(row, 1)), 4);
  z.Fn->Language = Language_Matlab;

  // An assignment's size maps its dimensions through LeftDims to the right
  // side: here dimension 0 of the statement is dimension 1 of K.
  auto lhs = make_node<CVariableRef>(CPos(), a, UseDef_Def);
  auto as = make_node<CAssignExpression>(CPos(), lhs, use(k));
  unknown(as);
  as->LeftDims = {1, 0};
  EXPECT_EQ(value(z.LoopifySize(as, 0)), 4);
  EXPECT_EQ(value(z.LoopifySize(as, 1)), 1);
}
