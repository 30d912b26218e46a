// Matrix product, division, power and Kronecker product: types, sizes,
// rewrites, checks after the size calculation and the lowering.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

// The bits count one component: CD is built with 64, and the DataTypes test expects Bits 64
// together with isComplex().
CDataType type(uint32_t kind, int bits, bool complex = false) {
  return CDataType().set(kind, bits, false, complex, -1);
}
const CDataType D = type(CDataType::DataType_Float, 64);
const CDataType I32 = type(CDataType::DataType_Int, 32);
const CDataType CD = type(CDataType::DataType_Float, 64, true);

// Both bounds are inclusive: iv(2, 2) is a fixed extent of 2, iv(1, 5) one that is known only to
// lie between 1 and 5, and iv(1, Inf) has no upper limit.
CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}
const int64_t Inf = CSizeInterval::Unbounded;

// Runs f and returns what it wrote to stderr, where the warnings go. f has to return normally,
// since the capture ends only after it, and calls must not nest: gtest permits one stderr capture
// at a time.
std::string capture(const std::function<void()> &f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// The helpers call a single hook of the operator on a hand-built node, with no pass running over
// the tree. Sizes, types and ranges that a hook reads must therefore be set on the nodes
// beforehand.
class OpMatrixProduct : public ::testing::Test {
protected:
  // Owns the variables. A CVariableRef holds its variable weakly, so without this list the
  // variable would be gone once var() returns and tree() could no longer print its name.
  std::vector<std::shared_ptr<CVariable>> Vars;

  // A variable read of the given extents.
  std::shared_ptr<CVariableRef> var(CSizeIntervalVec extents, const CDataType &dt = D) {
    // The name is the count so far, so the first variable of a test is v0, the next v1. gtest
    // builds a new fixture for each test, which restarts the numbering.
    Vars.push_back(make_node<CVariable>(CPos(), "v" + std::to_string(Vars.size())));
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    r->getDT() = dt;
    // One open interval is enough to store the whole size as ranges: {2..2, 1..5} takes the range
    // branch, {2..2, 3..3} becomes the constant size 2 x 3.
    bool single = true;
    for (auto &e : extents)
      single = single && e.isSingle();
    if (single) {
      CSizeConstVec d;
      for (auto &e : extents)
        d.push_back(e.Min);
      r->getSize().setConstDimension(d);
    } else {
      r->getSize().setConstRangeDimension(extents);
    }
    return r;
  }
  std::shared_ptr<CVariableRef> mat(int64_t rows, int64_t cols, const CDataType &dt = D) {
    return var({iv(rows, rows), iv(cols, cols)}, dt);
  }
  static exp_ptr num(double v) {
    auto c = make_const(CPos(), v, D);
    // The scalar size is set by hand because the rewrites under test choose their case by the
    // operand sizes.
    c->getSize().setType(CSize::SizeType_Scalar);
    return c;
  }

  static exp_ptr propagate(std::shared_ptr<COperator> n, ELanguage lang = Language_Matlab) {
    // The hook replaces what the slot holds, while n still refers to the node passed in. A result
    // equal to n therefore means that nothing was rewritten.
    exp_ptr slot = n;
    n->Op->ConstPropagation(slot, n, SConstPropagationOptions(lang));
    return slot;
  }
  static exp_ptr postCalcSize(std::shared_ptr<COperator> n, ELanguage lang = Language_Matlab) {
    // This hook gets the language through the function, whereas ConstPropagation gets it through
    // its options. Rejected operands show up in two ways, as a process exit with an error code or
    // as a std::runtime_error, so callers must expect the right one.
    auto f = make_node<CFunction>(CPos::create("f.m"));
    f->Language = lang;
    exp_ptr slot = n;
    n->Op->PostCalcSize(f, slot, n.get());
    return slot;
  }
  static CSize calcSize(std::shared_ptr<COperator> n) {
    std::ostringstream out;
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, out);
    // The calculation stores its result in the node itself, which is why the size is read back
    // from n.
    n->Op->CalcSize(n.get(), calc);
    return n->getSize();
  }
  static std::string name(const exp_ptr &e) {
    auto op = std::dynamic_pointer_cast<COperator>(e);
    return op ? op->Name.str() : e->getClassName();
  }
  // The operator nesting: "MatrixMul(MatrixMul(v0,v0),v0)".
  static std::string tree(const exp_ptr &e) {
    auto op = std::dynamic_pointer_cast<COperator>(e);
    if (!op) {
      auto r = std::dynamic_pointer_cast<CVariableRef>(e);
      // A leaf prints as its variable's name; a constant, or a reference whose variable has
      // expired, prints as its class name.
      return r && r->Var.lock() ? r->Var.lock()->Name : e->getClassName();
    }
    std::string s = op->Name + "(";
    for (size_t i = 0; i < op->Child.size(); ++i)
      s += (i ? "," : "") + tree(op->Child[i].ptr());
    return s + ")";
  }
};

// Division and power share kind 1, while the two products have kinds of their own. The Kronecker
// operator has an empty name, so its failure messages carry no label.
TEST_F(OpMatrixProduct, ClassesNamesAndOperandOrder) {
  auto a = mat(2, 2), b = mat(2, 2);
  struct {
    std::shared_ptr<COperator> node;
    const char *name;
    int kind;
  } cases[] = {
      {makeop_matrixmul(CPos(), a, b), "MatrixMul", 2},
      {makeop_matrixrdiv(CPos(), a, b), "MatrixDiv", 1},
      {makeop_matrixpow(CPos(), a, b), "MatrixPow", 1},
      {makeop_kronecker(CPos(), a, b), "", 3},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.node->Name, c.name);
    auto op = std::static_pointer_cast<COp>(c.node->Op);
    EXPECT_EQ(int(op->Kind), c.kind) << c.name;
    auto copy = std::static_pointer_cast<COp>(op->cloneOp());
    // typeid of a dereferenced pointer to a polymorphic class yields the run-time class, so a
    // clone that came back as a mere base class would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*op));
    EXPECT_EQ(copy->Name(), c.name);
    // Comparing pointers shows that the operand itself becomes the child, not a copy of it.
    EXPECT_EQ(c.node->Child[0].get(), a.get()) << c.name;
  }
  // a\b is b divided by a.
  auto l = makeop_matrixldiv(CPos(), a, b);
  // Left division has no operator of its own: it is a MatrixDiv with the children exchanged, so
  // later stages need to handle one form only.
  EXPECT_EQ(l->Name, "MatrixDiv");
  EXPECT_EQ(l->Child[0].get(), b.get());
  EXPECT_EQ(l->Child[1].get(), a.get());
}

TEST_F(OpMatrixProduct, DataTypes) {
  std::vector<CDataType> t = {I32, D};
  // Both operand nodes are of type D, yet the result is an integer: the types passed in the vector
  // decide, not those stored in the nodes.
  auto mul = makeop_matrixmul(CPos(), mat(2, 2), mat(2, 2));
  // Arithmetic merge: the integer type wins.
  EXPECT_EQ(mul->Op->CalcDataType(t, mul.get(), Language_Matlab).Type, CDataType::DataType_Int);
  auto pow = makeop_matrixpow(CPos(), mat(1, 1), mat(1, 1));
  std::vector<CDataType> dd = {D, CD};
  // A real base with a complex exponent gives a complex result of the same 64 bits.
  CDataType r = pow->Op->CalcDataType(dd, pow.get(), Language_Matlab);
  EXPECT_EQ(r.Type, CDataType::DataType_Float);
  EXPECT_EQ(r.Bits, 64);
  EXPECT_TRUE(r.isComplex());
  // An integer base keeps its type, as with the element-wise power.
  std::vector<CDataType> id = {I32, D};
  EXPECT_EQ(pow->Op->CalcDataType(id, pow.get(), Language_Matlab).Type, CDataType::DataType_Int);
}

TEST_F(OpMatrixProduct, Sizes) {
  // Sizes are compared by their printed form, and the expected one is printed the same way, so the
  // tests don't depend on the format.
  auto fmt = [](const CSize &s) { return s.format(); };
  auto product = [&](std::shared_ptr<CVariableRef> a, std::shared_ptr<CVariableRef> b) {
    return fmt(calcSize(makeop_matrixmul(CPos(), a, b)));
  };
  EXPECT_EQ(product(mat(2, 3), mat(3, 4)), fmt(mat(2, 4)->getSize()));
  EXPECT_EQ(product(mat(1, 1), mat(2, 3)), fmt(mat(2, 3)->getSize()));
  EXPECT_EQ(product(mat(2, 3), mat(1, 1)), fmt(mat(2, 3)->getSize()));
  // The inner extents are not compared here.
  EXPECT_EQ(product(mat(2, 3), mat(5, 4)), fmt(mat(2, 4)->getSize()));
  // Undecided outside the propagation: only the number of dimensions.
  CSize u = calcSize(makeop_matrixmul(CPos(), var({iv(1, 1), iv(1, Inf)}), mat(2, 2)));
  // The left operand is 1 x 1 or a longer row. As a scalar it would give 2 x 2, as a row 1 x 2, so
  // just the two dimensions are certain.
  EXPECT_EQ(u.getConstNDim(), 2);
  EXPECT_FALSE(u.hasConst());

  auto div = makeop_matrixrdiv(CPos(), mat(2, 3), mat(1, 1));
  EXPECT_EQ(fmt(calcSize(div)), fmt(mat(2, 3)->getSize()));
  auto pow = makeop_matrixpow(CPos(), mat(3, 3), mat(1, 1));
  EXPECT_EQ(fmt(calcSize(pow)), fmt(mat(3, 3)->getSize()));

  CSizeConstVec k = calcSize(makeop_kronecker(CPos(), mat(2, 2), mat(3, 1))).getConstDimension();
  // Extents multiply per dimension: 2*3 = 6 rows and 2*1 = 2 columns.
  EXPECT_EQ(k, (CSizeConstVec{6, 2}));
  CSize kr = calcSize(makeop_kronecker(CPos(), var({iv(2, Inf), iv(1, 1)}), mat(3, 1)));
  CSizeIntervalVec r = kr.getConstInterval(false);
  ASSERT_EQ(r.size(), 2u);
  // The lower bound is 2*3 = 6. The missing upper bound must stay Unbounded instead of being
  // multiplied by 3 like a number.
  EXPECT_EQ(r[0].Min, 6);
  EXPECT_EQ(r[0].Max, Inf);
  EXPECT_EQ(r[1].Max, 1);
  // Fewer dimensions count as trailing ones.
  CSize k3 = calcSize(makeop_kronecker(CPos(), var({iv(2, 2), iv(2, 2), iv(2, 2)}), mat(3, 1)));
  EXPECT_EQ(k3.getConstDimension(), (CSizeConstVec{6, 2, 2}));
}

TEST_F(OpMatrixProduct, ValueRanges) {
  auto ranged = [&](std::shared_ptr<CVariableRef> v, double lo, double up) {
    v->getVR().setInterval(lo, up);
    return v;
  };
  std::ostringstream out;
  auto range = [&](std::shared_ptr<COperator> n, ELanguage lang) {
    auto f = make_node<CFunction>(CPos::create("f.m"));
    f->Language = lang;
    // No type calculation has run on n, so its result type is filled in by hand.
    n->getDT() = D;
    CalcFormat::ICalcValRange_InPlace calc(f, n, 0, out);
    return n->Op->CalcValRange(n.get(), calc);
  };
  CValRange k = range(makeop_kronecker(CPos(), ranged(mat(2, 2), 1, 2), ranged(mat(3, 1), 3, 4)),
                      Language_Matlab);
  // Every element is one product a*b, so the bounds are 1*3 = 3 and 2*4 = 8.
  EXPECT_EQ(k.Lower, 3);
  EXPECT_EQ(k.Upper, 8);
  CValRange m = range(makeop_matrixmul(CPos(), ranged(mat(1, 1), -1, 2), ranged(mat(2, 2), 3, 4)),
                      Language_Matlab);
  // With a negative bound the extremes can come from any pair of ends: -1*3, -1*4, 2*3 and 2*4
  // give -3, -4, 6 and 8, hence -4 to 8.
  EXPECT_EQ(m.Lower, -4);
  EXPECT_EQ(m.Upper, 8);
  // Two matrices: no range.
  CValRange none = range(makeop_matrixmul(CPos(), ranged(mat(2, 2), 1, 2), ranged(mat(2, 2), 3, 4)),
                         Language_Matlab);
  // An element here is a sum of two products and can reach 2*4 + 2*4 = 16, so the bound 8 of a
  // single product would be wrong.
  EXPECT_TRUE(std::isinf(none.Upper));
}

TEST_F(OpMatrixProduct, ScalarOperandsBecomeElementWise) {
  auto a = mat(2, 3);
  for (bool swapped : {false, true}) {
    auto x = mat(1, 1);
    auto n = swapped ? makeop_matrixmul(CPos(), a, x) : makeop_matrixmul(CPos(), x, a);
    // The same n goes through both hooks. The first puts its replacement in its own slot only, so
    // the second has to find the scalar operand and rewrite by itself.
    EXPECT_EQ(name(propagate(n)), "Comp(mul)") << swapped;
    EXPECT_EQ(name(postCalcSize(n)), "Comp(mul)") << swapped;
  }
  EXPECT_EQ(name(propagate(makeop_matrixmul(CPos(), a, mat(3, 2)))), "MatrixMul");

  // A/2 and 2\A divide element-wise with the language's division.
  for (auto lang : {Language_Matlab, Language_Scilab}) {
    std::string want = lang == Language_Matlab ? SO::DivRound->Name : SO::DivTrunc->Name;
    // Both spellings build the same node, A first and 2 second, so a single expectation covers
    // them.
    for (auto n : {makeop_matrixrdiv(CPos(), a, num(2)), makeop_matrixldiv(CPos(), num(2), a)}) {
      exp_ptr r = propagate(n, lang);
      EXPECT_EQ(name(r), "Comp(" + want + ")");
      // The dividend must stay first, as division does not commute.
      EXPECT_EQ(std::static_pointer_cast<COperator>(r)->Child[0].get(), a.get());
      EXPECT_EQ(name(postCalcSize(n, lang)), "Comp(" + want + ")");
    }
  }
  // Another language leaves the division alone.
  auto c = makeop_matrixrdiv(CPos(), a, num(2));
  EXPECT_EQ(propagate(c, Language_Unknown), c);

  // The exponent is a 1 x 1 variable without a known value: the scalar sizes alone are enough for
  // this rewrite.
  EXPECT_EQ(name(propagate(makeop_matrixpow(CPos(), num(2), mat(1, 1)))), "Comp(pow)");
}

TEST_F(OpMatrixProduct, PowerUnrollsSmallWholeExponents) {
  auto a = mat(3, 3);
  // The products nest to the left, and an exponent of 3 takes two of them. The base is the first
  // variable of this test, hence v0.
  EXPECT_EQ(tree(propagate(makeop_matrixpow(CPos(), a, num(3)))), "MatrixMul(MatrixMul(v0,v0),v0)");
  // One factor needs no product, so the base itself comes back.
  EXPECT_EQ(propagate(makeop_matrixpow(CPos(), a, num(1))), a);
  // Non-constant, not scalar, above 5: rejected later.
  auto six = makeop_matrixpow(CPos(), a, num(6));
  EXPECT_EQ(propagate(six), six);
  // Propagation just declines the exponent 6 and leaves the node; the error comes from the later
  // hook, which finds the power still there.
  EXPECT_THROW(postCalcSize(six), std::runtime_error);
  for (double e : {0.0, -1.0, 2.5}) {
    auto n = makeop_matrixpow(CPos(), a, num(e));
    EXPECT_EQ(propagate(n), n) << e;
  }
  // A constant base is unrolled whatever the count.
  auto cm = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 2}, D);
  auto r = propagate(makeop_matrixpow(CPos(), cm, num(6)));
  int products = 0;
  // Walks down the left operands, where the nesting continues, and stops at the first node that is
  // no product, the base. Six factors need five products.
  for (exp_ptr e = r; name(e) == "MatrixMul";
       e = std::static_pointer_cast<COperator>(e)->Child[0].ptr())
    ++products;
  EXPECT_EQ(products, 5);
}

TEST_F(OpMatrixProduct, ConstantScalarPowerFolds) {
  auto n = makeop_matrixpow(CPos(), num(2), num(3));
  std::ostringstream out;
  CalcFormat::ICalcVal_InPlace calc(nullptr, n, 0, out);
  // The value is 2^3 = 8, delivered in calc.Result as a constant of one element.
  EXPECT_TRUE(n->Op->CalcVal(n.get(), calc));
  ASSERT_TRUE(calc.Result);
  EXPECT_EQ(calc.Result->getSize().getConstDimension().getNumElements(), 1);
  auto c = get_constant(calc.Result);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->getDouble(), 8);
  // A matrix operand gives no value.
  auto m = makeop_matrixpow(CPos(), mat(2, 2), num(3));
  CalcFormat::ICalcVal_InPlace none(nullptr, m, 0, out);
  m->Op->CalcVal(m.get(), none);
  // The missing Result is what tells that there is no value; the return value of CalcVal is left
  // unchecked here.
  EXPECT_FALSE(none.Result);
}

// EXPECT_EXIT runs its statement in a child process, because these errors end the process. It
// matches both the exit code and the text on stderr, so each check is told apart by its own code.
TEST_F(OpMatrixProduct, ChecksAfterSizeCalculation) {
  EXPECT_EXIT(postCalcSize(makeop_matrixmul(CPos(), mat(2, 3), mat(4, 2))),
              ::testing::ExitedWithCode(8), "Inconsistent matrix multiplication");
  EXPECT_EXIT(
      postCalcSize(makeop_matrixmul(CPos(), var({iv(2, 2), iv(3, 3), iv(2, 2)}), mat(3, 2))),
      ::testing::ExitedWithCode(9), "not defined for hypermatrices");
  std::string w7;
  auto partly = makeop_matrixmul(CPos(), var({iv(2, 2), iv(1, 5)}), mat(3, 2));
  exp_ptr kept;
  // The inner extent 1..5 may turn out to be the required 3, so this is a warning and no error.
  // The two rows already rule out a scalar left operand, so the node stays a matrix product.
  w7 = capture([&] { kept = postCalcSize(partly); });
  EXPECT_NE(w7.find("Cannot check matrix multiplication consistency"), std::string::npos) << w7;
  EXPECT_EQ(kept, partly);

  // Undecided but bounded: stays a product; unbounded: element-wise.
  auto bounded = makeop_matrixmul(CPos(), var({iv(1, 1), iv(1, 5)}), mat(5, 2));
  std::string w24 = capture([&] { kept = postCalcSize(bounded); });
  // A left operand of 1 x 1..5 could be a scalar or a row, and the two cases need different code,
  // hence the warning.
  EXPECT_NE(w24.find("Matrix operator MatrixMul: Cannot determine"), std::string::npos) << w24;
  EXPECT_EQ(kept, bounded);
  auto unbounded = makeop_matrixmul(CPos(), var({iv(1, 1), iv(1, Inf)}), mat(5, 2));
  w24 = capture([&] { kept = postCalcSize(unbounded); });
  EXPECT_NE(w24.find("MatrixMul: Cannot determine"), std::string::npos);
  EXPECT_EQ(name(kept), "Comp(mul)");

  // A division gets no such fallback: if the divisor may be a scalar or a row, the process ends.
  EXPECT_EXIT(postCalcSize(makeop_matrixrdiv(CPos(), mat(2, 2), var({iv(1, 1), iv(1, Inf)}))),
              ::testing::ExitedWithCode(5), "Cannot determine if right matrix is scalar");
  try {
    postCalcSize(makeop_matrixrdiv(CPos(), mat(2, 2), mat(2, 2)));
    // Reached only if nothing was thrown. Without it a missing exception would pass unnoticed. The
    // try block is used because the message is compared too, which EXPECT_THROW does not do.
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Please use mldivide and mrdivide for matrix division");
  }
  // A whole power of a matrix left by constant propagation still becomes
  // its products; the other exponents of a matrix are rejected.
  auto sq = mat(2, 2);
  // The number in the name depends on how many variables this test has made so far, so the name is
  // read back rather than written out.
  const std::string v = sq->Var.lock()->Name;
  EXPECT_EQ(tree(postCalcSize(makeop_matrixpow(CPos(), sq, num(2)))),
            "MatrixMul(" + v + "," + v + ")");
  for (double e : {0.0, -1.0, 2.5}) {
    try {
      postCalcSize(makeop_matrixpow(CPos(), mat(2, 2), num(e)));
      ADD_FAILURE() << e;
    } catch (const std::runtime_error &err) {
      EXPECT_STREQ(err.what(), "Matrix power not yet supported");
    }
  }
  // So is a matrix exponent.
  EXPECT_THROW(postCalcSize(makeop_matrixpow(CPos(), num(2), mat(2, 2))), std::runtime_error);
  // Undecided power: warned, then element-wise.
  auto pow = makeop_matrixpow(CPos(), var({iv(1, 1), iv(1, Inf)}), num(2));
  std::string wp = capture([&] { kept = postCalcSize(pow); });
  EXPECT_NE(wp.find("Matrix operator MatrixPow: Cannot determine"), std::string::npos) << wp;
  EXPECT_EQ(name(kept), "Comp(pow)");
}

// Hands out one variable per operand element and constant extents.
class CFakeLoopify : public IOp::ILoopifyCallback {
public:
  // Records each request in call order, operand and indices, so that tests can tell which operand
  // was read where.
  std::vector<std::pair<exp_ptr, exp_list>> Elements;
  std::vector<std::shared_ptr<CVariable>> Vars;
  std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
  exp_ptr Loopify(const exp_list &idx, exp_ptr e) override {
    Elements.push_back({e, idx});
    // The count is taken before the insertion, so variable eN stands for the request Elements[N].
    Vars.push_back(make_node<CVariable>(CPos(), "e" + std::to_string(Vars.size())));
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  exp_ptr LoopifySize(exp_ptr e, dim_t dim) override {
    // Needs an operand of constant size with more than dim dimensions, since the extent is looked
    // up without a check.
    return make_constsize(CPos(), e->getSize().getConstDimension()[size_t(dim)]);
  }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
  // Refuses any unrolling, so a lowering that asks has to generate its loop.
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

std::shared_ptr<CVariableRef> indexVar(const std::string &n) {
  // References hold their variables weakly.
  static std::vector<std::shared_ptr<CVariable>> keep;
  keep.push_back(make_node<CVariable>(CPos(), n));
  auto r = make_node<CVariableRef>(CPos(), keep.back(), UseDef_Use);
  // Index variables have the size type and a scalar size, as the index arithmetic is built
  // directly on them.
  r->getDT().setSizeType();
  r->getSize().setType(CSize::SizeType_Scalar);
  return r;
}

std::string varName(const exp_ptr &e) {
  auto r = std::dynamic_pointer_cast<CVariableRef>(e);
  // Anything but a live variable reference gives "?", so a wrong node fails the comparison instead
  // of crashing the test.
  return r && r->Var.lock() ? r->Var.lock()->Name : "?";
}

// Element (r, c) is the sum over i of A(r, i)*B(i, c). A single value needs several statements, so
// the node is replaced by a lambda that fills an accumulator in a loop and then yields it.
TEST_F(OpMatrixProduct, ProductElementIsASummingLoop) {
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto a = mat(2, 3), b = mat(3, 4);
  auto n = makeop_matrixmul(CPos(), a, b);
  n->getDT() = D;
  CFakeLoopify cb;
  exp_list idx = {indexVar("r"), indexVar("c")};
  exp_ptr slot = n;
  n->Op->Loopify(slot, n, idx, f, cb);

  auto lambda = std::dynamic_pointer_cast<CLambdaExpr>(slot);
  ASSERT_TRUE(lambda);
  std::string sum = varName(lambda->Exp.ptr());
  // rfind with position 0 can match at the start only, so this tests the prefix and leaves the
  // rest of the generated name open.
  EXPECT_EQ(sum.rfind("sum", 0), 0u) << sum;
  // A gets [r, i], B gets [i, c].
  ASSERT_EQ(cb.Elements.size(), 2u);
  EXPECT_EQ(cb.Elements[0].first, a);
  EXPECT_EQ(cb.Elements[1].first, b);
  ASSERT_EQ(cb.Elements[0].second.size(), 2u);
  ASSERT_EQ(cb.Elements[1].second.size(), 2u);
  std::string i = varName(cb.Elements[0].second[1]);
  EXPECT_EQ(i.rfind("i", 0), 0u) << i;
  EXPECT_EQ(varName(cb.Elements[0].second[0]), "r");
  // Both accesses must use the same loop variable: it is A's column and B's row.
  EXPECT_EQ(varName(cb.Elements[1].second[0]), i);
  EXPECT_EQ(varName(cb.Elements[1].second[1]), "c");

  auto &st = lambda->Stmts->Statements;
  // The four are the start value, a blank line, the loop and another blank line. The start has to
  // come before the loop, which adds to the accumulator.
  ASSERT_EQ(st.size(), 4u);
  auto it = st.begin();
  auto init = std::dynamic_pointer_cast<CAssignStatement>(it->ptr());
  ASSERT_TRUE(init);
  EXPECT_EQ(varName(init->Exp->Left.ptr()), sum);
  EXPECT_EQ(get_constant(init->Exp->Right.ptr())->getDouble(), 0);
  auto blank = std::dynamic_pointer_cast<CEmptyStatement>((++it)->ptr());
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->NoLines, 1);
  // A counted C loop: i from the size constant 0 up to A's inner extent, by 1.
  auto loop = std::dynamic_pointer_cast<CCRangeLoop>((++it)->ptr());
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->WorstCaseTripCount, 3);
  EXPECT_EQ(loop->getVar()->Name, i);
  EXPECT_EQ(get_constant(loop->getBegin())->getDouble(), 0);
  // The end is exclusive: from 0 to 3 by 1 gives the indices 0, 1, 2, one for each column of the 2
  // x 3 operand A.
  EXPECT_EQ(get_constant(loop->getEnd())->getDouble(), 3);
  EXPECT_TRUE(loop->isOneIncrement());
  EXPECT_EQ(loop->getConstIterationCount(), 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>((++it)->ptr()));
  // The body: sum = sum + e0*e1.
  auto body = loop->getBody();
  ASSERT_EQ(body->Statements.size(), 1u);
  auto acc = std::dynamic_pointer_cast<CAssignStatement>(body->Statements.front().ptr());
  ASSERT_TRUE(acc);
  EXPECT_EQ(varName(acc->Exp->Left.ptr()), sum);
  // The factors keep the order of the operands, e0 from A and e1 from B.
  EXPECT_EQ(tree(acc->Exp->Right.ptr()), "add(" + sum + ",mul(e0,e1))");

  // Extents of the result, and the costs.
  auto n2 = makeop_matrixmul(CPos(), a, b);
  exp_ptr s2 = n2;
  // Rows come from A and columns from B, so 2 x 3 by 3 x 4 reports 2 and 4; the inner extent 3
  // does not appear.
  EXPECT_EQ(get_constant(n2->Op->LoopifySize(s2, n2, 0, cb))->getDouble(), 2);
  EXPECT_EQ(get_constant(n2->Op->LoopifySize(s2, n2, 1, cb))->getDouble(), 4);
  EXPECT_EQ(n2->Op->Loopify_GetChildExecCount(0), 2);
  EXPECT_EQ(n2->Op->LoopifyExpComplexity(n2.get()),
            10u * unsigned(getExpComplexity(a.get()) + getExpComplexity(b.get())));
}

TEST_F(OpMatrixProduct, KroneckerElement) {
  auto a = mat(2, 2), b = mat(3, 1);
  auto n = makeop_kronecker(CPos(), a, b);
  CFakeLoopify cb;
  exp_list idx = {indexVar("i"), indexVar("j")};
  exp_ptr slot = n;
  // No function is passed: the element is a plain product of two reads, without a loop or an
  // accumulator.
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_EQ(tree(slot), "mul(e0,e1)");
  ASSERT_EQ(cb.Elements.size(), 2u);
  // A(i div 3, j div 1) * B(i rem 3, j rem 1).
  auto &ia = cb.Elements[0].second, &ib = cb.Elements[1].second;
  ASSERT_EQ(ia.size(), 2u);
  ASSERT_EQ(ib.size(), 2u);
  // The quotient picks the element of A and the remainder the one of B, with B's 3 rows as
  // divisor. Result row 4 reads row 4 div 3 = 1 of A and row 4 rem 3 = 1 of B.
  EXPECT_EQ(isop_scalar_binary(ia[0].get()), SO::DivTrunc);
  EXPECT_EQ(get_constant(std::static_pointer_cast<COperator>(ia[0])->Child[1].ptr())->getDouble(),
            3);
  EXPECT_EQ(varName(ia[1]), "j"); // j div 1 is j
  EXPECT_EQ(isop_scalar_binary(ib[0].get()), SO::CRem);

  auto n2 = makeop_kronecker(CPos(), a, b);
  exp_ptr s2 = n2;
  EXPECT_EQ(get_constant(n2->Op->LoopifySize(s2, n2, 0, cb))->getDouble(), 6);
  EXPECT_EQ(n2->Op->Loopify_GetChildExecCount(1), 2);
  // The cost is a fixed 2 on top of the operands' costs, not a multiple of them as for the matrix
  // product.
  EXPECT_EQ(n2->Op->LoopifyExpComplexity(n2.get()),
            2u + unsigned(getExpComplexity(a.get()) + getExpComplexity(b.get())));
  // Nothing is folded for variable operands, so the very same node comes back.
  EXPECT_EQ(propagate(n2), n2);
}

} // namespace
