// Expression predicates over the node classes that exist.
#include <gtest/gtest.h>

#include <cmath>

#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {
// Checks the expression helpers on hand-built nodes: constant lookup, element lookup by index,
// equality, stored side effects, lvalue tests and format lookup. No pass runs here; the tests
// build nodes with make_node or MatrixOperators and call the helpers directly. The small builders
// give double and integer constants and rows typed as 64-bit floats. Several tests change a size,
// type or parent of a node between two queries, so the order of the lines matters.
std::shared_ptr<CExpression> dbl(double v) { return make_node<CConstantDouble>(CPos(), v); }
std::shared_ptr<CExpression> in(int64_t v) { return make_node<CConstantInt>(CPos(), v); }
CDataType dt() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }
std::shared_ptr<CMatrixData> row(std::vector<std::shared_ptr<CExpression>> v) {
  return make_node<CMatrixData>(CPos(), v, dt());
}
} // namespace

TEST(PassMisc, ConstantsAndElements) {
  auto one = row({dbl(4)});
  // A row with one element counts as the constant it holds; with two elements no single value can
  // stand for it and the result is null.
  EXPECT_EQ(get_constant(one)->getDouble(), 4);
  EXPECT_EQ(get_constant(row({dbl(1), dbl(2)})), nullptr);
  auto m = make_node<CMatrix>(dbl(3));
  EXPECT_EQ(get_constant(m)->getDouble(), 3);
  // The size now says four elements, so m is no longer one constant. Element lookup still answers
  // with its single Data for an index in range; row 2 lies past rows 0 and 1 and gives null.
  m->getSize().setConstDimension(2, 2);
  EXPECT_EQ(get_constant(m), nullptr);
  EXPECT_EQ(get_idxvalue0(m.get(), {1, 1}, false), m->Data.ptr());
  EXPECT_EQ(get_idxvalue0(m.get(), {2, 0}, false), nullptr);

  EXPECT_TRUE(is_constant(row({}).get()));
  EXPECT_TRUE(is_constant(row({dbl(1), in(2)}).get()));
  // Constant bounds do not make an interval a constant. It counts as one only when the second
  // argument allows it.
  auto ai = make_node<CAllInterval>(CPos(), dbl(1), dbl(5));
  EXPECT_FALSE(is_constant(ai.get()));
  EXPECT_TRUE(is_constant(ai.get(), true));
  auto f = make_node<CFormat>();
  // A format needs both a size and a data type to count as constant; the size alone is not enough.
  f->Size.setConstDimension(1, 1);
  EXPECT_FALSE(is_constant(f.get()));
  f->DataType = dt();
  EXPECT_TRUE(is_constant(f.get()));

  auto v = row({in(3), in(5), in(7)});
  EXPECT_EQ(exp_to_constvector(v.get()), (CSizeConstVec{3, 5, 7}));
  // Indices are zero-based {row, column}: {0, 2} is the third element, 7, and the node itself is
  // returned. Column 3 is out of range.
  EXPECT_EQ(get_idxvalue0(v.get(), {0, 2}, false), v->Data[2].ptr());
  EXPECT_EQ(get_idxvalue0(v.get(), {0, 3}, false), nullptr);
  // A scalar constant has no addressable elements: no vector.
  auto s = dbl(2);
  s->getSize().setConstDimension(1, 1);
  EXPECT_TRUE(exp_to_constvector(s.get()).empty());

  // A colon vector: start + step x index, without end check.
  auto cv = make_node<CColonVector>(CPos(), dbl(1), dbl(9), dbl(2));
  // Index 2 gives 1 + 2 x 2 = 5. Index 8 gives 1 + 2 x 8 = 17, although the vector ends at 9. Only
  // row 0 exists.
  EXPECT_EQ(get_constant(get_idxvalue0(cv.get(), {0, 2}, false))->getDouble(), 5);
  EXPECT_EQ(get_constant(get_idxvalue0(cv.get(), {0, 8}, false))->getDouble(), 17);
  EXPECT_EQ(get_idxvalue0(cv.get(), {1, 0}, false), nullptr);

  // A variable element when allowed.
  auto x = make_node<CVariable>(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  EXPECT_EQ(get_idxvalue0(ref.get(), {0, 1}, false), nullptr);
  auto acc = std::dynamic_pointer_cast<CArrayAccess>(get_idxvalue0(ref.get(), {0, 1}, true));
  ASSERT_TRUE(acc);
  EXPECT_EQ(getAccessInnerVref(acc.get())->getVar(), x);
  EXPECT_EQ(getAccessInnerVref(dbl(1).get()), nullptr);
}

TEST(PassMisc, Equality) {
  // Constants compare by value, not by node class. NaN differs even from NaN, as in floating-point
  // arithmetic.
  EXPECT_TRUE(is_equal(in(3).get(), dbl(3).get()));
  EXPECT_FALSE(is_equal(dbl(NAN).get(), dbl(NAN).get()));
  EXPECT_TRUE(is_equal(make_node<CUndefValue>(CPos(), CUndefValue::Type_Weak).get(),
                       make_node<CUndefValue>(CPos(), CUndefValue::Type_Undef).get()));
  auto x = make_node<CVariable>(CPos(), "x");
  auto u1 = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto u2 = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto d = make_node<CVariableRef>(CPos(), x, UseDef_Def);
  // Two references are equal when both the variable and the kind of use agree; a read and a
  // definition of x differ.
  EXPECT_TRUE(is_equal(u1.get(), u2.get()));
  EXPECT_FALSE(is_equal(u1.get(), d.get()));
  auto i1 = make_node<CAllInterval>(CPos(), dbl(1), dbl(2));
  auto i2 = make_node<CAllInterval>(CPos(), dbl(1), dbl(2));
  // Separate intervals are not equal even with the same bounds, since an interval stands for some
  // value between them. Only the structural comparison accepts them.
  EXPECT_FALSE(is_equal(i1.get(), i2.get()));
  EXPECT_TRUE(is_structural_equal(i1.get(), i2.get()));
  auto s1 = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, dbl(1), u1);
  auto s2 = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, in(1), u2);
  // The sums match operand by operand: double 1 equals integer 1, and both references read x.
  EXPECT_TRUE(is_equal(s1.get(), s2.get()));
  EXPECT_TRUE(is_equal(nullptr, nullptr));
  EXPECT_FALSE(is_equal(s1.get(), nullptr));
}

TEST(PassMisc, SideEffectsAndRemoval) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto sum = MatrixOperators::makeop_comp_binary(
      CPos(), ScalarOperators::Add, make_node<CVariableRef>(CPos(), x, UseDef_Use), dbl(1));
  // The first query replaces Unknown by its result in the node itself, so asking has a lasting
  // effect on the tree.
  EXPECT_EQ(sum->SideEffects, SideEffects_Unknown);
  EXPECT_EQ(getSideEffects(sum.get()), SideEffects_No);
  EXPECT_EQ(sum->SideEffects, SideEffects_No);

  // A call with effects makes its statement "Yes", a branch block "Maybe".
  auto call = make_node<CFuncCallSpecial>(CPos(), "disp", SpecialFunc_None, SideEffects_Yes);
  auto op = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, call, dbl(1));
  EXPECT_EQ(getSideEffects(op.get()), SideEffects_Yes);
  EXPECT_FALSE(canRemoveExp(op.get()));

  auto printed = make_node<CExpressionStatement>(CPos(), dbl(2), true);
  // The same constant 2 can go or must stay depending on the flag of the statement around it, so
  // the answer comes from the parent too.
  EXPECT_FALSE(canRemoveExp(printed->Exp.get()));
  auto silent = make_node<CExpressionStatement>(CPos(), dbl(2), false);
  EXPECT_TRUE(canRemoveExp(silent->Exp.get()));

  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->SideEffectsPragma = SideEffects_Yes;
  EXPECT_EQ(getSideEffects(f.get()), SideEffects_Yes);
  auto g = make_node<CFunction>(CPos::create("g.m"));
  g->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), dbl(1), false));
  EXPECT_EQ(getSideEffects(g.get()), SideEffects_No);
}

TEST(PassMisc, LValuesAndFormats) {
  auto x = make_node<CVariable>(CPos(), "x");
  EXPECT_TRUE(isLValue(make_node<CVariableRef>(CPos(), x, UseDef_Def).get()));
  EXPECT_TRUE(isLValue(make_node<CVariableRef>(CPos(), x, UseDef_Update).get()));
  EXPECT_FALSE(isLValue(make_node<CVariableRef>(CPos(), x, UseDef_Use).get()));
  EXPECT_FALSE(isLValue(nullptr));
  auto call = make_node<CFuncCallUser>(CPos(), "f");
  auto out = call->addParamOut(make_node<CVariableRef>(CPos(), x, UseDef_Def));
  auto arg = call->addParamIn(dbl(1));
  // A parameter is an lvalue through what it holds: the output wraps a definition of x, the input
  // only a constant.
  EXPECT_TRUE(isLValue(out.get()));
  EXPECT_FALSE(isLValue(arg.get()));
  EXPECT_EQ(get_format(x.get()), x->Format.ptr());
  EXPECT_EQ(get_format(arg.get()), arg->Format.ptr());
  EXPECT_EQ(get_format(call->Format.get()), nullptr);
}
