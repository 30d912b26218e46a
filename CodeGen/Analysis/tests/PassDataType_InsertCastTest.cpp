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

// [v(2), n] = f(...): f writes a double, v holds int8, n int32. Each
// converted output goes through a temporary that the call writes; after the
// call, in the order of the outputs, an assignment converts it into the
// place. An output whose variable has its type is written directly.
struct InsertCastOutputs : InsertCast {
  std::shared_ptr<CVariable> V, N, W;
  std::shared_ptr<CArrayAccessLValue> Elem;
  std::shared_ptr<CVariableRef> NDef, WDef;
  std::shared_ptr<CFuncCallUser> Call;
  std::shared_ptr<CStatement> Stmt;

  // f's outputs: a fraction for v(2), a whole number for n, w as it is.
  void build(double elemLo, double elemHi) {
    V = T.var("v", false);
    V->getDT() = I8;
    V->getSize().setConstDimension(1, 3);
    N = T.var("n");
    N->getDT() = I32;
    W = T.var("w");
    auto p = T.pos();
    auto use = make_node<CVariableRef>(p, V, UseDef_Use);
    auto def = make_node<CVariableRef>(p, V, UseDef_Def);
    Elem = make_node<CArrayAccessLValue>(p, CArrayAccessBase::Type_SubscriptAccess, use, def,
                                         std::vector<exp_ptr>{num(1), num(2)});
    // The place was typed as the output that arrives there.
    Elem->getDT() = D;
    Elem->getSize().setType(CSize::SizeType_Scalar);
    NDef = make_node<CVariableRef>(p, N, UseDef_Def);
    WDef = make_node<CVariableRef>(p, W, UseDef_Def);
    Call = make_node<CFuncCallUser>(p, std::string("f"));
    auto out0 = Call->addParamOut(Elem);
    out0->getDT() = D;
    out0->getVR().setInterval(elemLo, elemHi);
    auto out1 = Call->addParamOut(NDef);
    out1->getDT() = D;
    out1->getVR().setInterval(0, 9);
    out1->getVR().setModulo(1);
    Call->addParamOut(WDef)->getDT() = D;
    Stmt = make_node<CExpressionStatement>(p, Call, false);
    T.body({Stmt, assign(W, num(1))});
  }
  std::vector<std::shared_ptr<CStatement>> statements() {
    std::vector<std::shared_ptr<CStatement>> list;
    for (auto &s : T.Fn->Body->Statements)
      list.push_back(s.ptr());
    return list;
  }
  // The temporary the output at `i` is written to now.
  std::shared_ptr<CVariable> temporary(size_t i) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(Call->ParamOut[i]->Exp.ptr());
    return ref && ref->isDef() ? ref->getVar() : nullptr;
  }
};

TEST_F(InsertCastOutputs, ConvertedOutputsGoThroughTemporariesAfterTheCall) {
  build(0.5, 2.5);
  run();

  auto t0 = temporary(0), t1 = temporary(1);
  ASSERT_TRUE(t0 && t1);
  EXPECT_NE(t0, V);
  EXPECT_NE(t1, N);
  EXPECT_NE(t0, t1);
  EXPECT_EQ(t0->getDT(), D);
  EXPECT_EQ(Call->ParamOut[0]->Exp->getDT(), D);
  // w has the output's type: written directly.
  EXPECT_EQ(Call->ParamOut[2]->Exp.get(), WDef.get());

  auto list = statements();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].get(), Stmt.get());
  auto first = std::dynamic_pointer_cast<CAssignStatement>(list[1]);
  auto second = std::dynamic_pointer_cast<CAssignStatement>(list[2]);
  ASSERT_TRUE(first && second);

  // v(2) = int8(t0): the place itself, in v's type; the fraction rounds as
  // the language does.
  EXPECT_EQ(first->Exp->Left.get(), Elem.get());
  EXPECT_EQ(Elem->getDT(), I8);
  EXPECT_EQ(Elem->VarDef->getDT(), I8);
  auto c0 = isop_typecast(first->Exp->Right.get());
  ASSERT_TRUE(c0) << first->Exp->Right->getInfo();
  EXPECT_EQ(c0->first, I8);
  EXPECT_EQ(c0->second, SO::CastRound_Default);
  auto read0 = std::dynamic_pointer_cast<CVariableRef>(
      std::static_pointer_cast<COperator>(first->Exp->Right.ptr())->Child[0].ptr());
  ASSERT_TRUE(read0);
  EXPECT_EQ(read0->getVar(), t0);
  EXPECT_FALSE(read0->isDef());
  EXPECT_EQ(first->Exp->getDT(), I8);

  // n = int32(t1): whole numbers need no rounding.
  EXPECT_EQ(second->Exp->Left.get(), NDef.get());
  auto c1 = isop_typecast(second->Exp->Right.get());
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->first, I32);
  EXPECT_EQ(c1->second, SO::CastRound_Any);
}

// In SSA form the temporary's read is linked to the call's definition.
TEST_F(InsertCastOutputs, TemporaryReadIsLinkedToTheCallInSSAForm) {
  build(0.5, 2.5);
  T.Fn->Representation = CFunction::ERepresentation::SSA;
  run();
  auto def = std::dynamic_pointer_cast<CVariableRef>(Call->ParamOut[0]->Exp.ptr());
  auto first = std::dynamic_pointer_cast<CAssignStatement>(statements()[1]);
  ASSERT_TRUE(def && first);
  auto read = std::dynamic_pointer_cast<CVariableRef>(
      std::static_pointer_cast<COperator>(first->Exp->Right.ptr())->Child[0].ptr());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getSSADef().get(), def.get());
}

// A global passes nothing in the C (the callee reads and writes the global
// itself): its arguments take no conversion, whatever types they carry.
TEST_F(InsertCast, GlobalArgumentsAreLeftAlone) {
  auto g = T.var("g");
  g->getDT() = I32;
  auto read = T.use(g);
  read->getDT() = I32;
  auto write = make_node<CVariableRef>(T.pos(), g, UseDef_Def);
  write->getDT() = I32;
  auto call = make_node<CFuncCallUser>(T.pos(), std::string("f"));
  auto in = call->addParamIn(read);
  in->GlobalParameter = true;
  in->getDT() = D;
  auto out = call->addParamOut(write);
  out->GlobalParameter = true;
  out->getDT() = D;
  T.body({make_node<CExpressionStatement>(T.pos(), call, false)});
  run();
  EXPECT_EQ(in->Exp.get(), read.get());
  EXPECT_EQ(out->Exp.get(), write.get());
  EXPECT_EQ(T.Fn->Body->Statements.size(), 1u);
}

// Only a written place takes a temporary. A read where no node fits (the
// variable of an access) is the variable itself: a conversion there is a
// broken tree, an internal error, never a silent mismatch.
using InsertCastDeathTest = InsertCast;

TEST_F(InsertCastDeathTest, NoPlaceForAReadConversionIsAnInternalError) {
  auto m = T.var("m", false);
  m->getDT() = I32;
  m->getSize().setConstDimension(1, 3);
  auto x = T.var("x");
  auto inner = T.use(m);
  inner->getDT() = I32;
  auto access = make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_LinearAccess, inner,
                                        std::vector<exp_ptr>{num(2)});
  access->getDT() = D;
  T.body({assign(x, access)});
  CVisitor_DataType_InsertCast v(T.Fn);
  EXPECT_DEATH(v.insertConv(inner, I32, D), "no place for a conversion");
}
