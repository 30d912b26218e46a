// The in-place calculators answer from the formats stored in the tree.
#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using namespace CalcFormat;

namespace {
const CPos P = CPos::create("c.m");
std::shared_ptr<CExpression> num(double v) { return make_node<CConstantDouble>(P, v); }
} // namespace

TEST(CalcInPlace, AnswersFromStoredFormats) {
  auto e = num(2);
  e->getSize().setConstDimension(2, 3);
  ICalcDataType_InPlace c(nullptr, e, 0, std::cerr);
  EXPECT_FALSE(c.isSCC());
  // Nothing is asserted after this call: returning at all is the check. In place there is no
  // propagation to schedule, so the call must be harmless, while RaiseError, tested below, aborts.
  c.SCCRecalcBottom();
  EXPECT_EQ(c.getFunction(), nullptr);
  // A null function leaves no language to read. The calculator withF, at the end of this test,
  // gets its language from the function it is given.
  EXPECT_EQ(c.getLang(), Language_Unknown);
  // Pins the number behind the enumerator, so inserting a language before it shows up here.
  EXPECT_EQ(int(c.getLang()), 4);
  EXPECT_EQ(c.getNDim(e.get()), 2);
  EXPECT_TRUE(c.hasSize(e.get()));
  // Addresses are compared, not values: the caller gets the node's own size, so a later change to
  // the node is seen through it.
  EXPECT_EQ(&c.getSize(e.get()), &e->getSize());
  EXPECT_TRUE(c.hasVal(e.get(), false));

  auto u = make_node<CUndefValue>(P);
  // Type and size are both cleared by hand so that each query has a negative case. A size without
  // a known rank answers -1, not 0.
  u->getDT().Type = CDataType::DataType_Invalid;
  u->getSize() = CSize();
  EXPECT_FALSE(c.hasDT(u.get()));
  EXPECT_FALSE(c.hasSize(u.get()));
  EXPECT_EQ(c.getNDim(u.get()), -1);
  EXPECT_FALSE(c.hasValRange(u.get()));

  // The result slots are the target's own format.
  c.ref().set(CDataType::DataType_Int, 8, false, false, 0);
  EXPECT_EQ(e->getDT().Type, CDataType::DataType_Int);
  // Built on the same node, but with a result slot of its own: Bool goes there, and the node keeps
  // the Int written just before.
  ICalcDataType_InPlace_Copy copy(nullptr, e, 0, std::cerr);
  copy.ref().set(CDataType::DataType_Bool, 1, false, false, 0);
  EXPECT_EQ(e->getDT().Type, CDataType::DataType_Int);
  ICalcSize_InPlace s(nullptr, e, 0, std::cerr);
  EXPECT_TRUE(s.UseSizePragma);
  EXPECT_EQ(s.SizeSimplify, 2);
  EXPECT_EQ(&s.ref(), &e->getSize());
  ICalcValRange_InPlace vr(nullptr, e, 0, std::cerr);
  EXPECT_EQ(&vr.ref(), &e->getVR());
  ICalcVal_InPlace v(nullptr, e, 0, std::cerr);
  EXPECT_EQ(v.ref(), nullptr);

  auto f = make_node<CFunction>(P);
  f->Language = Language_Scilab;
  ICalcVal_InPlace withF(f, e, 0, std::cerr);
  EXPECT_EQ(withF.getLang(), Language_Scilab);
}

// getValRef hands out the wrapped argument itself, getVal a clone that the caller may change:
// writing 9 to the clone leaves the argument at 5.
TEST(CalcInPlace, GetValOfParameterCopiesTheArgument) {
  auto arg = num(5);
  auto pe = make_node<CParameterExpression>(P, arg, InOut_In);
  ICalcVal_InPlace c(nullptr, pe, 0, std::cerr);
  EXPECT_EQ(c.getValRef(pe.get(), false), arg);
  auto v = c.getVal(pe.get(), false);
  ASSERT_TRUE(std::dynamic_pointer_cast<CConstantDouble>(v));
  EXPECT_NE(v, arg);
  std::static_pointer_cast<CConstantDouble>(v)->Value = 9;
  EXPECT_EQ(std::static_pointer_cast<CConstantDouble>(arg)->Value, 5);
  EXPECT_EQ(pe->Exp.ptr(), arg);
  // Any other expression stands for itself.
  EXPECT_EQ(c.getValRef(arg.get(), true), arg);
}

TEST(CalcInPlaceDeathTest, RaiseErrorOnlyInThePropagation) {
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test. The text
  // matched is that of the asserted condition, so rewording it fails here.
  ICalcSize_InPlace c(nullptr, num(1), 0, std::cerr);
  EXPECT_DEATH(c.RaiseError(), "false && \"Should be only called in SCC mode\"");
}

TEST(CalcInPlace, DimFormulaAndCopy) {
  ICalcSize_InPlace c(nullptr, num(0), 0, std::cerr);
  // A constant size vector: a size constant.
  auto k = num(1);
  k->getSize().setConstDimension(4, 7);
  // Dimensions count from zero: index 1 of the 4 by 7 size is 7.
  auto d = c.getDimFormula(k.get(), 1);
  auto kc = get_constant(d);
  ASSERT_TRUE(kc);
  EXPECT_EQ(kc->getDouble(), 7);

  // A size given by per-dimension expressions: a clone of that expression.
  auto x = make_node<CVariable>(P, "n");
  auto byDims = num(1);
  // The rank is set first and leaves both dimensions open; only dimension 1 is then given an
  // expression.
  byDims->getSize().setConstNDim(2);
  auto n = make_node<CVariableRef>(P, x, UseDef_Use);
  n->getSize().setType(CSize::SizeType_Scalar);
  n->getDT().setSizeType();
  byDims->getSize().setDimension(make_constsize(P, 1), n);
  auto dd = c.getDimFormula(byDims.get(), 1);
  ASSERT_TRUE(std::dynamic_pointer_cast<CVariableRef>(dd));
  // The result must be a separate node, so that it can go into another tree while the size keeps
  // its own.
  EXPECT_NE(dd, byDims->getSize().getDim(1));

  // A size that is one expression: element (0, dim) of a copy of it.
  auto sizeExp = make_node<CVariableRef>(P, x, UseDef_Use);
  auto whole = num(1);
  whole->getSize().setExp(sizeExp);
  auto acc = std::dynamic_pointer_cast<CArrayAccess>(c.getDimFormula(whole.get(), 1));
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->Type, CArrayAccessBase::Type_CArrayAccess);

  // An unknown size without expressions: the dimension of the value.
  auto open = num(1);
  open->getSize().setConstNDim(2);
  auto dof = std::dynamic_pointer_cast<CDimOf>(c.getDimFormula(open.get(), 0));
  ASSERT_TRUE(dof);

  // copy takes all of a size, the expression cloned.
  auto target = num(0);
  ICalcSize_InPlace t(nullptr, target, 0, std::cerr);
  t.copy(whole.get());
  EXPECT_EQ(target->getSize().Type, CSize::SizeType_Exp);
  ASSERT_TRUE(target->getSize().getExp());
  EXPECT_NE(target->getSize().getExp(), sizeExp);
  // Copies over a target that already holds an expression size: type, rank and dimensions must all
  // change to the constant 4 by 7 form.
  t.copy(k.get());
  EXPECT_EQ(target->getSize().Type, CSize::SizeType_Const);
  EXPECT_EQ(target->getSize().Dim, (CSizeConstVec{4, 7}));
  EXPECT_EQ(target->getSize().NDim, k->getSize().NDim);
}
