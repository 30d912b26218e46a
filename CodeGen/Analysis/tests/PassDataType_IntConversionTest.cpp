// Integer conversion: which ranges take which integer type, what stays
// floating point, and where converted operands are cast back.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/Analysis/PassDataType_IntConversion.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

const CDataType U32 = type(CDataType::DataType_Int, 32, true);
const CDataType I64 = type(CDataType::DataType_Int, 64);

void setRange(CValRange &vr, double lo, double hi, double modulo) {
  vr.setInterval(lo, hi);
  vr.setModulo(modulo);
}

template <class E>
std::shared_ptr<E> ranged(std::shared_ptr<E> e, double lo, double hi, double modulo) {
  setRange(e->getVR(), lo, hi, modulo);
  return e;
}

struct IntConv : ::testing::Test {
  flowtest::CTree T;
  SOptions Opts;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Opts);
  CVisitor_DataType_IntConversion V;

  void SetUp() override {
    T.Fn->Language = Language_Matlab;
    TU->InstFunc->insertFunc(T.Fn);
  }
  void run() { V.start(TU); }
  std::shared_ptr<CAssignExpression> assignment(size_t k) {
    auto it = T.Fn->Body->Statements.begin();
    std::advance(it, k);
    return std::static_pointer_cast<CAssignStatement>(it->ptr())->Exp.ptr();
  }
};

struct SRangeCase {
  const char *Name;
  double Lo, Hi, Modulo;
  CDataType Expected;
};

} // namespace

TEST_F(IntConv, VariablesTakeTheNarrowestIntegerTheirRangeFits) {
  const SRangeCase cases[] = {
      {"counter", 1, 10, 1, I32},        {"to 3e9", 0, 3e9, 1, U32},
      {"down to -3e9", -3e9, 0, 1, I64}, {"beyond 2^64", 0, 4e19, 1, D},
      {"half steps", 0, 5, 0.5, D},      {"unbounded", -INFINITY, INFINITY, 1, D},
  };
  for (const auto &c : cases) {
    auto v = T.var(c.Name);
    setRange(v->getVR(), c.Lo, c.Hi, c.Modulo);
    EXPECT_EQ(V.convertInt(v), c.Expected != D) << c.Name;
    EXPECT_EQ(v->getDT(), c.Expected) << c.Name;
  }
  // Only floating point converts.
  auto b = T.var("flag");
  b->getDT() = B;
  setRange(b->getVR(), 0, 1, 1);
  EXPECT_FALSE(V.convertInt(b));
}

// c = i / 2 with i counting 1..5: every operand is whole, the quotient is
// not, so the division stays double and i is read back as double. The
// constant takes its double type back itself.
TEST_F(IntConv, FractionalResultRevertsItsOperands) {
  auto i = T.var("i");
  setRange(i->getVR(), 1, 5, 1);
  auto c = T.var("c");
  setRange(c->getVR(), 0.5, 2.5, 0.5);
  auto read = ranged(T.use(i), 1, 5, 1);
  auto two = ranged(num(2), 2, 2, 2);
  auto div = ranged(makeop_scalar_binary_noopt(CPos(), SO::DivRound, read, two), 0.5, 2.5, 0.5);
  T.body({T.assign("", c, div)});
  run();

  EXPECT_EQ(i->getDT(), I32);
  EXPECT_EQ(c->getDT(), D);
  EXPECT_EQ(read->getDT(), I32);
  EXPECT_EQ(div->getDT(), D);
  auto back = isop_typecast(div->Child[0].get());
  ASSERT_TRUE(back) << div->Child[0]->getInfo();
  EXPECT_EQ(back->first, D);
  EXPECT_EQ(div->Child[1].get(), two.get());
  EXPECT_EQ(two->getDT(), D);
}

// i + 1 with a whole sum inside int32 stays integer; i * 1e6 for i up to 8000
// leaves int32, so its operands go back to double and the product becomes
// int64 on its own range.
TEST_F(IntConv, OperationsKeepConvertedOperandsOnlyWhereTheyFit) {
  auto i = T.var("i");
  setRange(i->getVR(), 1, 8000, 1);
  auto s = T.var("s");
  setRange(s->getVR(), 2, 8001, 1);
  auto y = T.var("y");
  setRange(y->getVR(), 1e6, 8e9, 1);
  auto sum = ranged(makeop_scalar_binary_noopt(CPos(), SO::Add, ranged(T.use(i), 1, 8000, 1),
                                               ranged(num(1), 1, 1, 1)),
                    2, 8001, 1);
  auto big = ranged(num(1e6), 1e6, 1e6, 1e6);
  auto prod = ranged(makeop_scalar_binary_noopt(CPos(), SO::Mul, ranged(T.use(i), 1, 8000, 1), big),
                     1e6, 8e9, 1);
  T.body({T.assign("", s, sum), T.assign("", y, prod)});
  run();

  EXPECT_EQ(sum->getDT(), I32);
  EXPECT_FALSE(isop_typecast(sum->Child[0].get()));
  EXPECT_EQ(prod->getDT(), I64);
  EXPECT_EQ(y->getDT(), I64);
  auto back = isop_typecast(prod->Child[0].get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, D);
  EXPECT_EQ(big->getDT(), D);
}

TEST_F(IntConv, FixedTypesCastsAndLiteralElementsAreLeftAlone) {
  auto x = T.var("x");
  x->getDT() = D;
  auto fixed = ranged(num(3), 3, 3, 3);
  fixed->Format->FixedDataType = true;
  auto inner = ranged(num(4), 4, 4, 4);
  auto cast = ranged(makeop_typecast(inner, D, SO::CastRound_Default), 4, 4, 4);
  auto element = ranged(num(5), 5, 5, 5);
  auto lit = make_node<CMatrixData>(CPos(), std::vector<exp_ptr>{element}, D);
  auto loose = ranged(num(3), 3, 3, 3);
  T.body({T.assign("", x, fixed), T.assign("", x, cast), T.assign("", x, lit),
          T.assign("", x, loose)});
  run();

  EXPECT_EQ(fixed->getDT(), D);
  EXPECT_EQ(cast->getDT(), D);
  EXPECT_EQ(element->getDT(), D);
  // A constant elsewhere is a whole number like any other.
  EXPECT_EQ(loose->getDT(), I32);
}

TEST_F(IntConv, LibraryCallKeepsComputingInFloatingPoint) {
  auto r = T.var("r");
  setRange(r->getVR(), 0, 3, 1);
  auto call = make_node<CFuncCallLibrary>(T.pos(), std::string("sqrt"),
                                          CQTVPath(EQTVDirectory::cwd, ""), SideEffects_No);
  call->addParamOut(D, CSize(), ParamFormat_Return);
  call->getDT() = D;
  call->getSize().setType(CSize::SizeType_Scalar);
  setRange(call->getVR(), 0, 3, 1);
  T.body({T.assign("", r, call)});
  run();

  EXPECT_EQ(call->getDT(), D);
  auto cast = isop_typecast(assignment(0)->Right.get());
  ASSERT_TRUE(cast) << assignment(0)->Right->getInfo();
  EXPECT_EQ(cast->first, I32);
  // Whole numbers inside the target's limits need no rounding code.
  EXPECT_EQ(cast->second, SO::CastRound_Any);
}

TEST_F(IntConv, DebugRecordsOnlyOnRequest) {
  auto i = T.var("i");
  setRange(i->getVR(), 1, 10, 1);
  T.body({T.assign("", i, ranged(num(1), 1, 1, 1))});
  testing::internal::CaptureStderr();
  run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  flowtest::CTree t2;
  auto j = t2.var("j");
  setRange(j->getVR(), 1, 10, 1);
  t2.body({t2.assign("", j, ranged(num(1), 1, 1, 1))});
  SOptions opts;
  opts.DebugDataType = true;
  auto tu = make_node<CTranslationUnit>(opts);
  tu->InstFunc->insertFunc(t2.Fn);
  CVisitor_DataType_IntConversion v;
  testing::internal::CaptureStderr();
  v.start(tu);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("convInt: "), std::string::npos) << err;
  EXPECT_NE(err.find(" j\n  double => int32_t\n"), std::string::npos) << err;
}

using IntConvDeathTest = IntConv;

// The assigned reference takes its variable's integer type only in the
// rounds after the visit, so one round is too few: the bound ends the pass
// with an internal error naming it instead of looping.
TEST_F(IntConvDeathTest, FixedPointIsBounded) {
  auto x = T.var("x");
  setRange(x->getVR(), 1, 1, 1);
  T.body({T.assign("", x, ranged(num(1), 1, 1, 1))});
  V.MaxRounds = 1;
  EXPECT_DEATH(run(), "CPassDataType_IntConversion: no fixed point");
  CVisitor_DataType_IntConversion ok;
  ok.start(TU);
  EXPECT_EQ(x->getDT(), I32);
}
