// Expression predicates over the node classes that exist.
#include <gtest/gtest.h>

#include <cmath>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {
// Returned as the expression base class, so that double and integer constants fit into one
// initializer list, as in row({dbl(1), in(2)}).
std::shared_ptr<CExpression> dbl(double v) { return make_node<CConstantDouble>(CPos(), v); }
std::shared_ptr<CExpression> in(int64_t v) { return make_node<CConstantInt>(CPos(), v); }
CDataType dt() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }
// The data type is the double type from dt() whatever the elements are, so row({in(3), in(5),
// in(7)}) holds integer constants under a floating-point type.
std::shared_ptr<CMatrixData> row(std::vector<std::shared_ptr<CExpression>> v) {
  return make_node<CMatrixData>(CPos(), v, dt());
}
} // namespace

TEST(PassMisc, ConstantsAndElements) {
  // Data of exactly one element counts as that element. With two there is no single constant to
  // return, and the result is null.
  auto one = row({dbl(4)});
  EXPECT_EQ(get_constant(one)->getDouble(), 4);
  EXPECT_EQ(get_constant(row({dbl(1), dbl(2)})), nullptr);
  auto m = make_node<CMatrix>(dbl(3));
  EXPECT_EQ(get_constant(m)->getDouble(), 3);
  // The matrix still holds the one value 3, but as a 2 x 2 matrix it no longer stands for one
  // constant, so the answer changes from 3 to null on the same node.
  m->getSize().setConstDimension(2, 2);
  EXPECT_EQ(get_constant(m), nullptr);
  // Indices are zero-based here: {1, 1} is the last element of the 2 x 2 matrix and {2, 0} lies
  // one row past it. The element found is the matrix's own data node, not a copy, which is why
  // pointers can be compared.
  EXPECT_EQ(get_idxvalue0(m.get(), {1, 1}, false), m->Data.ptr());
  EXPECT_EQ(get_idxvalue0(m.get(), {2, 0}, false), nullptr);

  // Data with no elements is constant too, and so is data that mixes constant classes.
  EXPECT_TRUE(is_constant(row({}).get()));
  EXPECT_TRUE(is_constant(row({dbl(1), in(2)}).get()));
  auto ai = make_node<CAllInterval>(CPos(), dbl(1), dbl(5));
  // An interval has constant bounds but no single value. It passes only when the second argument
  // admits intervals.
  EXPECT_FALSE(is_constant(ai.get()));
  EXPECT_TRUE(is_constant(ai.get(), true));
  auto f = make_node<CFormat>();
  f->Size.setConstDimension(1, 1);
  // A constant size alone does not make a format constant. The same format passes once its data
  // type is set as well.
  EXPECT_FALSE(is_constant(f.get()));
  f->DataType = dt();
  EXPECT_TRUE(is_constant(f.get()));

  auto v = row({in(3), in(5), in(7)});
  EXPECT_EQ(exp_to_constvector(v.get()), (CSizeConstVec{3, 5, 7}));
  // The data node's own element comes back, so the comparison is by identity. The row has three
  // elements, which makes index 3 the first one out of range.
  EXPECT_EQ(get_idxvalue0(v.get(), {0, 2}, false), v->Data[2].ptr());
  EXPECT_EQ(get_idxvalue0(v.get(), {0, 3}, false), nullptr);
  // A scalar constant has no addressable elements: no vector.
  auto s = dbl(2);
  s->getSize().setConstDimension(1, 1);
  EXPECT_TRUE(exp_to_constvector(s.get()).empty());

  // A colon vector: start + step x index, only for existing elements.
  auto cv = make_node<CColonVector>(CPos(), dbl(1), dbl(9), dbl(2));
  // 1:2:9 has the five elements 1, 3, 5, 7, 9. Zero-based {0, 2} gives 1 + 2 x 2 = 5, and
  // one-based {1, 3} below names the same element. Zero-based column 4 is the last one, 9.
  EXPECT_EQ(get_constant(get_idxvalue0(cv.get(), {0, 2}, false))->getDouble(), 5);
  EXPECT_EQ(get_constant(get_idxvalue1(cv.get(), {1, 3}, false))->getDouble(), 5);
  EXPECT_EQ(get_constant(get_idxvalue0(cv.get(), {0, 4}, false))->getDouble(), 9);
  // Column 5 would compute to 11, past the end value 9, so nothing is returned. The next two lines
  // do the same with one-based indices: column 9 is beyond the five elements although 9 is a value
  // of the vector, and row 2 does not exist.
  EXPECT_EQ(get_idxvalue0(cv.get(), {0, 5}, false), nullptr);
  EXPECT_EQ(get_idxvalue1(cv.get(), {1, 9}, false), nullptr);
  EXPECT_EQ(get_idxvalue1(cv.get(), {2, 1}, false), nullptr);

  // A variable element when allowed.
  auto x = make_node<CVariable>(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  // Without permission a variable's element is unknown and the result is null. With it, a new
  // array access is built whose innermost reference still names x.
  EXPECT_EQ(get_idxvalue0(ref.get(), {0, 1}, false), nullptr);
  auto acc = std::dynamic_pointer_cast<CArrayAccess>(get_idxvalue0(ref.get(), {0, 1}, true));
  ASSERT_TRUE(acc);
  EXPECT_EQ(getAccessInnerVref(acc.get())->getVar(), x);
  EXPECT_EQ(getAccessInnerVref(dbl(1).get()), nullptr);
}

TEST(PassMisc, Equality) {
  // Constants compare by value across classes, so integer 3 equals double 3. NaN follows
  // floating-point comparison and differs from itself.
  EXPECT_TRUE(is_equal(in(3).get(), dbl(3).get()));
  EXPECT_FALSE(is_equal(dbl(NAN).get(), dbl(NAN).get()));
  // As trees two NaN are the same: a fold of 1:NaN finds its own value.
  auto nanRange = [] { return make_node<CColonVector>(CPos(), dbl(1), dbl(NAN), dbl(1)); };
  // The lambda builds new nodes at each call, so a match here cannot come from comparing a node
  // with itself.
  EXPECT_TRUE(is_structural_equal(nanRange().get(), nanRange().get()));
  EXPECT_FALSE(is_structural_equal(dbl(NAN).get(), dbl(1).get()));
  EXPECT_TRUE(is_equal(make_node<CUndefValue>(CPos(), CUndefValue::Type_Weak).get(),
                       make_node<CUndefValue>(CPos(), CUndefValue::Type_Undef).get()));
  auto x = make_node<CVariable>(CPos(), "x");
  auto u1 = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto u2 = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto d = make_node<CVariableRef>(CPos(), x, UseDef_Def);
  // Two separate references are equal when variable and use mode agree. A defining reference
  // differs from a reading one even for the same variable.
  EXPECT_TRUE(is_equal(u1.get(), u2.get()));
  EXPECT_FALSE(is_equal(u1.get(), d.get()));
  auto i1 = make_node<CAllInterval>(CPos(), dbl(1), dbl(2));
  auto i2 = make_node<CAllInterval>(CPos(), dbl(1), dbl(2));
  // Equal bounds make the same tree, but two values drawn from 1 to 2 need not be equal. This is
  // where the two predicates part.
  EXPECT_FALSE(is_equal(i1.get(), i2.get()));
  EXPECT_TRUE(is_structural_equal(i1.get(), i2.get()));
  auto s1 = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, dbl(1), u1);
  auto s2 = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, in(1), u2);
  // The rules apply operand by operand: 1.0 matches integer 1 by value, and u1 matches u2 by
  // variable.
  EXPECT_TRUE(is_equal(s1.get(), s2.get()));
  EXPECT_TRUE(is_equal(nullptr, nullptr));
  EXPECT_FALSE(is_equal(s1.get(), nullptr));
}

TEST(PassMisc, SideEffectsAndRemoval) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto sum = MatrixOperators::makeop_comp_binary(
      CPos(), ScalarOperators::Add, make_node<CVariableRef>(CPos(), x, UseDef_Use), dbl(1));
  // The class is worked out on demand and stored in the node. This check has to come before the
  // query, which turns the stored Unknown into No.
  EXPECT_EQ(sum->SideEffects, SideEffects_Unknown);
  EXPECT_EQ(getSideEffects(sum.get()), SideEffects_No);
  EXPECT_EQ(sum->SideEffects, SideEffects_No);

  // A call with effects makes its statement "Yes", a branch block "Maybe".
  auto call = make_node<CFuncCallSpecial>(CPos(), "disp", SpecialFunc_None, SideEffects_Yes);
  auto op = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, call, dbl(1));
  // The constant operand adds nothing, so the sum takes the class declared for the call, and that
  // forbids removing it.
  EXPECT_EQ(getSideEffects(op.get()), SideEffects_Yes);
  EXPECT_FALSE(canRemoveExp(op.get()));

  auto printed = make_node<CExpressionStatement>(CPos(), dbl(2), true);
  // The constant is the same in both statements. The print flag alone decides: a value that is
  // displayed has to stay, a silent one may go.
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
  // A parameter is judged by its direction: the output parameter counts as an l-value, the input
  // parameter does not.
  auto out = call->addParamOut(make_node<CVariableRef>(CPos(), x, UseDef_Def));
  auto arg = call->addParamIn(dbl(1));
  EXPECT_TRUE(isLValue(out.get()));
  EXPECT_FALSE(isLValue(arg.get()));
  EXPECT_EQ(get_format(x.get()), x->Format.ptr());
  EXPECT_EQ(get_format(arg.get()), arg->Format.ptr());
  // A format has no format of its own, so asking for one gives null.
  EXPECT_EQ(get_format(call->Format.get()), nullptr);
}

namespace {
// A new reference for each place it is used in, because a node has one parent link and hanging it
// in a second slot would move that link.
std::shared_ptr<CVariableRef> use(std::shared_ptr<CVariable> v) {
  return make_node<CVariableRef>(CPos(), v, UseDef_Use);
}
// The position is left at its default. A test that compares calls by position has to set it
// itself.
std::shared_ptr<CFuncCallSpecial> disp() {
  auto c = make_node<CFuncCallSpecial>(CPos(), "disp", SpecialFunc_None, SideEffects_Yes);
  c->getSize().setType(CSize::SizeType_Scalar);
  return c;
}
} // namespace

TEST(PassMisc, PredicateTable) {
  // Calls with effects: unequal, structurally equal only at one position.
  auto pos = CPos::create("a.m");
  auto c1 = disp(), c2 = disp(), c3 = disp();
  // Only c1 and c2 get the position, so c3 differs from c1 in nothing else.
  c1->Pos = pos;
  c2->Pos = pos;
  EXPECT_FALSE(is_equal(c1.get(), c2.get()));
  EXPECT_TRUE(is_structural_equal(c1.get(), c2.get()));
  EXPECT_FALSE(is_structural_equal(c1.get(), c3.get()));

  struct SCase {
    std::shared_ptr<CNode> Node;
    std::string Text;
  };
  std::vector<std::shared_ptr<CExpression>> thirty;
  for (int i = 1; i <= 30; ++i)
    thirty.push_back(dbl(i));
  // The casts are needed because dbl returns the base class. They hold because it makes a
  // CConstantDouble, which is a real constant.
  auto cplx = make_node<CComplexConstant>(CPos(), std::static_pointer_cast<CConstantReal>(dbl(1)),
                                          std::static_pointer_cast<CConstantReal>(dbl(2)));
  // The list printed for a long row is cut: of the thirty elements the first 25 are written and
  // the rest become ", ...". The loop builds that prefix up to 25.
  std::string first25 = "[1";
  for (int i = 2; i <= 25; ++i)
    first25 += ", " + std::to_string(i);
  // In the colon texts the step stands in the middle although the constructor takes it last, and a
  // step of 1 is left out: 1:5 against 0:0.5:2.
  std::vector<SCase> texts = {
      {row(thirty), first25 + ", ...]"},
      {row({}), "[]"},
      {make_node<CColonVector>(CPos(), dbl(1), dbl(5), dbl(1)), "1:5"},
      {make_node<CColonVector>(CPos(), dbl(0), dbl(2), dbl(0.5)), "0:0.5:2"},
      {cplx, "1 + 2i"},
      {make_node<CAllInterval>(CPos(), dbl(1), dbl(3)), "Interval[1, 3]"},
      {make_node<CUndefValue>(CPos(), CUndefValue::Type_Weak), "<weak-undef>"},
  };
  for (auto &c : texts)
    EXPECT_EQ(format_constant(c.Node.get()), c.Text);

  // get_complexconstant gives a zero imaginary part to a real constant.
  auto cc = get_complexconstant(dbl(4));
  ASSERT_TRUE(cc);
  EXPECT_EQ(cc->Imag->getDouble(), 0);
  EXPECT_EQ(cc->Real->getDouble(), 4);

  // Parent member names.
  auto block = make_node<CBlock>(CPos());
  auto stmt = make_node<CExpressionStatement>(CPos(), dbl(1), false);
  block->Statements.push_back(stmt);
  // The name is that of the parent's member that holds the node. A node without a parent gets the
  // marker text instead of an error.
  EXPECT_EQ(get_parent_fieldname(stmt.get()), "Statements");
  EXPECT_EQ(get_parent_fieldname(block.get()), "[noparent]");

  // The array of an r-value access moves only when allowed.
  auto x = make_node<CVariable>(CPos(), "x");
  auto arr = use(x);
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, arr,
                                     std::vector<std::shared_ptr<CExpression>>{dbl(2)});
  EXPECT_FALSE(canInsertExp(arr.get(), false));
  EXPECT_TRUE(canInsertExp(arr.get(), true));
  // The index operand needs no permission, unlike the array operand in the same access.
  EXPECT_TRUE(canInsertExp(acc->Access[0].get(), false));
  EXPECT_EQ(getAccessVrefs(acc.get()).size(), 1u);
  EXPECT_EQ(getStructInnerAccess(acc.get()), acc);

  // Constant data of unknown element count gives no vector.
  EXPECT_TRUE(exp_to_constvector(make_node<CUndefValue>(CPos(), 1).get()).empty());
}

TEST(PassMisc, SideEffectClasses) {
  // a && f(): the second operand need not run.
  auto a = make_node<CVariable>(CPos(), "a");
  auto call = disp();
  auto sc =
      MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::LogicalAndSC, use(a), call);
  EXPECT_EQ(getSideEffects(sc.get()), SideEffects_Maybe);
  // The weakening to Maybe belongs to the operator. The call itself keeps Yes, since it has its
  // effect whenever it runs.
  EXPECT_EQ(getSideEffects(call.get()), SideEffects_Yes);

  // A displaying branch: its block and the if are "Maybe".
  auto ifs = make_node<CIfStatement>(CPos());
  auto body = make_node<CBlock>(CPos(), make_node<CExpressionStatement>(CPos(), disp(), false));
  auto cond = use(a);
  cond->getSize().setType(CSize::SizeType_Scalar);
  ifs->AddIf(CPos(), cond, body);
  EXPECT_EQ(getSideEffects(ifs.get()), SideEffects_Maybe);
  // Asking about the if also stored a class in its body. That is Maybe although the body's one
  // statement surely displays once the branch is taken.
  EXPECT_EQ(body->SideEffects, SideEffects_Maybe);

  // Siblings keep classes of their own: a pure statement after a displaying
  // one is "No", and a short-circuit operator after it has two operands.
  auto b = make_node<CVariable>(CPos(), "b");
  auto pure = make_node<CExpressionStatement>(
      CPos(), MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, use(b), dbl(1)),
      false);
  auto later = make_node<CExpressionStatement>(
      CPos(),
      MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::LogicalAndSC, use(b), disp()),
      false);
  auto seq = make_node<CBlock>(CPos(), make_node<CExpressionStatement>(CPos(), disp(), false));
  seq->Statements.push_back(pure);
  seq->Statements.push_back(later);
  // This block is no branch, so its first statement surely runs and the block is Yes. One query
  // rates all three statements, and their stored classes are read below.
  EXPECT_EQ(getSideEffects(seq.get()), SideEffects_Yes);
  EXPECT_EQ(pure->SideEffects, SideEffects_No);
  EXPECT_EQ(later->SideEffects, SideEffects_Maybe);

  // A size expression in a format never raises its owner.
  auto y = make_node<CVariable>(CPos(), "y");
  auto yr = use(y);
  auto sum = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, yr, dbl(1));
  auto d = disp();
  d->getDT() = CDataType().setSizeType();
  auto one = make_constsize(CPos(), 1);
  sum->getSize().setExp(make_node<CMatrixData>(
      CPos(), std::vector<std::shared_ptr<CExpression>>{one, d}, CDataType().setSizeType()));
  // The size expression is [1, d], and d is a call with effects. If the walk counted formats, this
  // sum would come out as Yes.
  EXPECT_EQ(getSideEffects(sum.get()), SideEffects_No);

  // A directly recursive function stays "Unknown"; its calls are kept.
  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->Mode = CFunction::Instantiated;
  auto rec = make_node<CFuncCallUser>(CPos(), "f");
  auto stmt = make_node<CExpressionStatement>(CPos(), rec, false);
  f->Body->Statements.push_back(stmt);
  // This closes the cycle: the body of f now calls f, so rating the function needs its own result
  // first.
  rec->setFunction(f);
  auto outer = make_node<CFuncCallUser>(CPos(), "f");
  // The assignment gives outer a parent for the predicates to look at, and the variable keeps that
  // parent alive.
  auto holder =
      make_node<CAssignExpression>(CPos(), make_node<CVariableRef>(CPos(), y, UseDef_Def), outer);
  outer->setFunction(f);
  EXPECT_EQ(getSideEffects(outer.get()), SideEffects_Unknown);
  EXPECT_EQ(f->SideEffects, SideEffects_Unknown);
  // Unknown is treated like an effect: the call may be neither removed nor replaced.
  EXPECT_FALSE(canRemoveExp(outer.get()));
  EXPECT_FALSE(canReplaceExp(outer.get(), false));

  // Conditions, returned values and printed values stay.
  auto cs = make_node<CCondStatement>(CPos(), dbl(1));
  EXPECT_FALSE(canRemoveExp(cs->Cond.get()));
  auto ret = make_node<CReturnStatement>(CPos(), dbl(1));
  EXPECT_FALSE(canRemoveExp(ret->Exp.get()));
  auto assign = make_assignstatement(
      CPos(), make_node<CVariableRef>(CPos(), y, UseDef_Def),
      MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, use(a), dbl(1)), false);
  // The assigned sum is pure and not printed, so it may be removed or replaced. In the next checks
  // a bare constant and an interval are refused as candidates for replacement.
  EXPECT_TRUE(canRemoveExp(assign->Exp->Right.get()));
  EXPECT_TRUE(canReplaceExp(assign->Exp->Right.get(), false));
  EXPECT_FALSE(canReplaceExp(dbl(3).get(), false));
  auto iv = make_node<CAllInterval>(CPos(), dbl(1), dbl(3));
  EXPECT_FALSE(canReplaceExp(iv.get(), false));
}

TEST(PassMisc, ReplaceVarAndLinks) {
  // y = x(2) + x: the array of the access stays, the plain use goes.
  auto x = make_node<CVariable>(CPos(), "x");
  auto y = make_node<CVariable>(CPos(), "y");
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, use(x),
                                     std::vector<std::shared_ptr<CExpression>>{dbl(2)});
  auto stmt = make_assignstatement(
      CPos(), make_node<CVariableRef>(CPos(), y, UseDef_Def),
      MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, acc, use(x)), false);
  // With no new variable given, uses of x are replaced by the value 5. The right side x(2) + x
  // becomes x(2) + 5, which gives one kept use and one replaced.
  CVisitor_ReplaceVar rv(x, nullptr, dbl(5));
  rv.visit_any(stmt->Exp, "Exp");
  EXPECT_EQ(rv.KeepCount, 1u);
  EXPECT_EQ(rv.ReplaceCount, 1u);
  auto op = std::dynamic_pointer_cast<COperator>(stmt->Exp->Right.ptr());
  ASSERT_TRUE(op);
  EXPECT_TRUE(std::dynamic_pointer_cast<CConstantDouble>(op->Child[1].ptr()));
  // The reference that was kept must still lead to its statement after the walk has changed its
  // neighbour.
  EXPECT_EQ(acc->Exp->Statement.lock(), stmt);

  // A subtree moved under another statement carries the new link.
  auto moved = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, use(y), dbl(1));
  // Taken before the sum is hung anywhere, so the checks below show that hanging the root updates
  // the statement link of a node further down, and of that node's format.
  auto inner = std::dynamic_pointer_cast<COperator>(moved)->Child[0].ptr();
  auto other = make_node<CExpressionStatement>(CPos(), moved, false);
  EXPECT_EQ(inner->Statement.lock(), other);
  EXPECT_EQ(inner->Format->statement(), other);
  auto ret = make_node<CReturnStatement>(CPos(), nullptr);
  // Between the two assignments the sum hangs in no slot, and the variable moved keeps it alive.
  // The old slot is emptied before the new one is filled.
  other->Exp = nullptr;
  ret->Exp = moved;
  EXPECT_EQ(inner->Statement.lock(), ret);

  // Re-pointing also reaches the array of an access.
  auto z = make_node<CVariable>(CPos(), "z");
  // With a variable and no value, references are redirected instead of replaced. The first walk
  // left x in the access alone, and that is the one checked here.
  CVisitor_ReplaceVar rz(x, z, nullptr);
  rz.visit_any(stmt->Exp, "Exp");
  EXPECT_EQ(std::static_pointer_cast<CVariableRef>(acc->Exp.ptr())->getVar(), z);
}

TEST(PassMisc, NestedBlocksFlattenInnermostFirst) {
  // { { { 1 } 2 } } becomes { 1 2 }; the inner if body keeps its block.
  auto innermost =
      make_node<CBlock>(CPos(), make_node<CExpressionStatement>(CPos(), dbl(1), false));
  auto middle = make_node<CBlock>(CPos(), innermost);
  middle->Statements.push_back(make_node<CExpressionStatement>(CPos(), dbl(2), false));
  auto ifs = make_node<CIfStatement>(CPos());
  auto cond = dbl(1);
  cond->getSize().setType(CSize::SizeType_Scalar);
  // The body holds an empty block. Flattening removes that inner block, but the body must stay the
  // same node because the if refers to it.
  auto body = make_node<CBlock>(CPos(), make_node<CBlock>(CPos()));
  ifs->AddIf(CPos(), cond, body);
  middle->Statements.push_back(ifs);
  // Held as a plain node because the walk takes a slot it may rewrite. The cast further down
  // relies on the root still being a block.
  std::shared_ptr<CNode> top = make_node<CBlock>(CPos(), middle);
  CVisitor_OptimizeStatementList v;
  v.visit_any(top, "");
  auto *outer = static_cast<CBlock *>(top.get());
  // The three are statement 1, statement 2 and the if, all lifted into the outermost block. The
  // loop then makes sure that no block is left among them.
  ASSERT_EQ(outer->Statements.size(), 3u);
  for (auto &st : outer->Statements)
    EXPECT_FALSE(dynamic_cast<CBlock *>(st.get()));
  EXPECT_EQ(ifs->CondBodies[0].Body.ptr(), body);
  EXPECT_TRUE(body->Statements.empty());
}
