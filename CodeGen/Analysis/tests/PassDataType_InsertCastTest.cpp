// Cast insertion: operands in the types their operation needs, results cast
// back, assignments, rounding, real-to-complex steps and variable reads.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include "CodeGen/Analysis/PassDataType_InsertCast.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

template <class E>
std::shared_ptr<E> ranged(std::shared_ptr<E> e, double lo, double hi, double modulo) {
  e->getVR().setInterval(lo, hi);
  e->getVR().setModulo(modulo);
  return e;
}

struct InsertCast : ::testing::Test {
  flowtest::CTree T;

  void SetUp() override { T.Fn->Language = Language_Matlab; }
  void run() { CPassDataType_InsertCast().startFunction(T.Fn); }
  // v = e without the construction check of equal types, as after a change
  // of the variable's type.
  std::shared_ptr<CStatement> assign(const std::shared_ptr<CVariable> &v, exp_ptr e) {
    auto p = T.pos();
    auto def = make_node<CVariableRef>(p, v, UseDef_Def);
    def->getDT() = v->getDT();
    auto a = make_node<CAssignExpression>(p, def, e);
    return make_node<CAssignStatement>(p, a, false);
  }
  exp_ptr right(size_t k) {
    auto it = T.Fn->Body->Statements.begin();
    std::advance(it, k);
    return std::static_pointer_cast<CAssignStatement>(it->ptr())->Exp->Right.ptr();
  }
  std::shared_ptr<CVariableRef> read(const std::shared_ptr<CVariable> &v, double lo, double hi) {
    auto r = T.use(v);
    r->getDT() = v->getDT();
    return ranged(r, lo, hi, 1);
  }
};

} // namespace

// i (int32) + 0.5 computes in double in MATLAB and is settled double: only
// the operand is cast. i + j of two int32 settled double computes in int32,
// its result cast to double.
TEST_F(InsertCast, OperandsInTheNeededTypeResultsCastBack) {
  auto i = T.var("i");
  i->getDT() = I32;
  auto x = T.var("x");
  auto mixed = makeop_scalar_binary_noopt(CPos(), SO::Add, read(i, 1, 5), num(0.5));
  mixed->getDT() = D;
  auto ints = makeop_scalar_binary_noopt(CPos(), SO::Add, read(i, 1, 5), read(i, 1, 5));
  ints->getDT() = D;
  auto same = makeop_scalar_binary_noopt(CPos(), SO::Add, num(1.5), num(0.5));
  T.body({assign(x, mixed), assign(x, ints), assign(x, same)});
  run();

  ASSERT_EQ(right(0).get(), mixed.get());
  auto c = isop_typecast(mixed->Child[0].get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, D);
  // A whole-numbered operand converts alike in every rounding mode.
  EXPECT_EQ(c->second, SO::CastRound_Any);

  auto back = isop_typecast(right(1).get());
  ASSERT_TRUE(back) << right(1)->getInfo();
  EXPECT_EQ(back->first, D);
  EXPECT_EQ(ints->getDT(), I32);

  EXPECT_EQ(right(2).get(), same.get());
  EXPECT_FALSE(isop_typecast(same->Child[0].get()));
}

// The value stored converts to the variable's type, rounding where it has a
// fraction (the language's default) and not where it is whole.
TEST_F(InsertCast, AssignmentsConvertToTheVariablesType) {
  auto n = T.var("n");
  n->getDT() = I32;
  auto whole = ranged(num(3), 3, 3, 3);
  auto frac = T.use(T.var("f"));
  frac->getVR().setInterval(0, 2.5);
  auto kept = read(n, 1, 5);
  T.body({assign(n, whole), assign(n, frac), assign(n, kept)});
  // The definitions carry the variable's type, as after the propagation.
  run();

  auto a = isop_typecast(right(0).get());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->first, I32);
  EXPECT_EQ(a->second, SO::CastRound_Any);
  auto b = isop_typecast(right(1).get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second, SO::CastRound_Default);
  EXPECT_EQ(right(2).get(), kept.get());
}

TEST_F(InsertCast, RealToComplexScalarAndElementWise) {
  auto z = T.var("z");
  z->getDT() = CD;
  auto m = T.var("m", false);
  m->getDT() = CD;
  m->getSize().setConstDimension(1, 2);
  auto scalar = num(2);
  auto rowValue = row({1, 2});
  T.body({assign(z, scalar), assign(m, rowValue)});
  run();

  EXPECT_EQ(isop_scalar_binary(right(0).get()), SO::Complex);
  EXPECT_EQ(isop_comp_binary(right(1).get()), SO::Complex);
  EXPECT_TRUE(right(1)->getDT().Complex);
}

TEST_F(InsertCast, ColonBoundAndVariableReadTakeTheirContextsType) {
  auto n = T.var("n");
  n->getDT() = I32;
  auto x = T.var("x", false);
  auto stop = read(n, 1, 9);
  auto colon = make_node<CColonVector>(T.pos(), num(1), stop);
  colon->getDT() = D;
  auto y = T.var("y");
  // The propagation had settled double for this read of n.
  auto asDouble = ranged(T.use(n), 1, 9, 1);
  asDouble->getDT() = D;
  T.body({assign(x, colon), assign(y, asDouble)});
  run();

  auto c = isop_typecast(colon->Stop.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, D);
  auto r = isop_typecast(right(1).get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, D);
  EXPECT_EQ(asDouble->getDT(), I32);
}

// int8 values near the limit: C's int8 + int8 would not saturate, so the sum
// computes in double and converts (the C writer saturates it); a sum that cannot leave int8 stays
// integer.
TEST_F(InsertCast, IntegerArithmeticThatCouldOverflowComputesInDouble) {
  auto e = T.var("e");
  e->getDT() = I8;
  auto big = makeop_scalar_binary_noopt(CPos(), SO::Add, read(e, 100, 127), read(e, 100, 127));
  big->getDT() = I8;
  auto small = makeop_scalar_binary_noopt(CPos(), SO::Add, read(e, 1, 10), read(e, 1, 10));
  small->getDT() = I8;
  T.body({assign(e, big), assign(e, small)});
  run();

  auto back = isop_typecast(right(0).get());
  ASSERT_TRUE(back) << right(0)->getInfo();
  EXPECT_EQ(back->first, I8);
  EXPECT_EQ(big->getDT(), D);
  auto operand = isop_typecast(big->Child[0].get());
  ASSERT_TRUE(operand);
  EXPECT_EQ(operand->first, D);
  EXPECT_EQ(right(1).get(), small.get());
  EXPECT_EQ(small->getDT(), I8);
}

// Scilab turns a double beside an integer into that integer (2.5 becomes
// int32 2) before the product, also when the product, which may leave
// int32, computes in double;
// a shift keeps the bits of its type and never goes to double.
TEST_F(InsertCast, ScilabOperandTakesTheIntegerTypeBeforeDoubleArithmetic) {
  T.Fn->Language = Language_Scilab;
  auto x = T.var("x");
  x->getDT() = I32;
  auto u = T.var("u");
  u->getDT() = U8;
  auto product = makeop_scalar_binary_noopt(CPos(), SO::Mul, read(x, 1, 2e9), num(2.5));
  product->getDT() = I32;
  auto shift = makeop_scalar_binary_noopt(CPos(), SO::BitLShift, read(u, 200, 255), num(2));
  shift->getDT() = U8;
  T.body({assign(x, product), assign(u, shift)});
  run();

  EXPECT_EQ(product->getDT(), D);
  auto outer = isop_typecast(product->Child[1].get());
  ASSERT_TRUE(outer) << product->Child[1]->getInfo();
  EXPECT_EQ(outer->first, D);
  auto &inner = std::static_pointer_cast<COperator>(product->Child[1].ptr())->Child[0];
  auto first = isop_typecast(inner.get());
  ASSERT_TRUE(first) << inner->getInfo();
  EXPECT_EQ(first->first, I32);
  EXPECT_EQ(shift->getDT(), U8);
  EXPECT_FALSE(isop_typecast(shift->Child[0].get()));
}

TEST_F(InsertCast, VoidExpressionIsLeftAlone) {
  auto call = make_node<CFuncCallLibrary>(T.pos(), std::string("puts"),
                                          CQTVPath(EQTVDirectory::cwd, ""), SideEffects_Yes);
  call->getSize().setType(CSize::SizeType_Void);
  call->getDT() = CDataType().set(CDataType::DataType_Void, 0, false, false, -1);
  auto stmt = make_node<CExpressionStatement>(T.pos(), call, false);
  T.body({stmt});
  run();
  EXPECT_EQ(stmt->Exp.get(), call.get());
}

using InsertCastDeathTest = InsertCast;

// A place that takes no node above its value (here the assigned variable)
// is an internal fault, never a silent type mismatch.
TEST_F(InsertCastDeathTest, NoPlaceForAConversionIsAnInternalError) {
  auto n = T.var("n");
  n->getDT() = I32;
  T.body({assign(n, num(1))});
  auto stmt = std::static_pointer_cast<CAssignStatement>(T.Fn->Body->Statements.front().ptr());
  CVisitor_DataType_InsertCast v(T.Fn);
  EXPECT_DEATH(v.insertConv(stmt->Exp->Left.ptr(), D, I32), "no place for a conversion");
}
