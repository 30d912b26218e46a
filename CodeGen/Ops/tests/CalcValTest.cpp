// Constant evaluation of assignments, accesses and size queries.
#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_Val.h"

using namespace MatrixAST;
using namespace CalcFormat;

namespace {

using vec = std::vector<std::shared_ptr<CExpression>>;
const CDataType Dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
// A narrow element type, used to see how a value that does not fit is stored.
const CDataType Int8 = CDataType().set(CDataType::DataType_Int, 8, false, false, -1);

std::shared_ptr<CExpression> num(double v) { return make_constdbl(CPos(), v); }

// A literal of the shape, elements in storage order (last index fastest).
std::shared_ptr<CMatrixData> literal(CSizeConstVec shape, std::vector<double> values,
                                     const CDataType &dt = Dbl) {
  // values fills the elements from storage position 0 onwards: {1, 2, 3, 4} with shape 2 x 2 is [1
  // 2; 3 4].
  auto m = make_node<CMatrixData>(CPos(), shape, dt);
  for (size_t k = 0; k < values.size(); ++k)
    m->linearSet(int64_t(k), make_const(CPos(), values[k], dt));
  return m;
}

// The elements of a value in column-major (MATLAB) order.
std::string elements(const std::shared_ptr<CExpression> &v) {
  auto m = std::dynamic_pointer_cast<CMatrixData>(v);
  if (!m)
    return "no literal";
  std::string s = m->getSize().format() + ":";
  for (int64_t k = 0; k < m->getShape().getNumElements(); ++k) {
    // k counts down the columns. It is turned into subscripts and those into a storage position,
    // so [1 2; 3 4] prints as 1 3 2 4: k = 1 is row 2, column 1, stored at position 2.
    auto e = m->Data[size_t(m->getLinearIndex(m->linearSubscript2idx(k)))].ptr();
    auto c = get_constant(e);
    // Elements are cut to int for printing, so this helper suits whole numbers. An element that is
    // not a constant shows its description, and an empty slot shows null.
    s += " " + (c ? std::to_string(int(c->getDouble())) : e ? e->getInfo() : "null");
  }
  return s;
}

struct SFixture {
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos());
  std::vector<std::shared_ptr<CVariable>> Vars;
  explicit SFixture(ELanguage lang = Language_Matlab) { F->Language = lang; }

  // A use of a variable that holds the literal.
  std::shared_ptr<CVariableRef> holding(std::shared_ptr<CMatrixData> value) {
    // The variable itself never receives the literal. The link between the two exists only in
    // Values, so only a calculator that looks there sees the value.
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    Vars.back()->getDT() = value->getDT();
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    // The size is copied so that a test can change the reference without altering the literal.
    r->getSize() = MatrixAST::clone(value->getSize());
    r->getDT() = value->getDT();
    // The key is a raw pointer, so the returned reference must stay alive for as long as its entry
    // is to be used.
    Values[r.get()] = value;
    return r;
  }
  std::map<CExpression *, std::shared_ptr<CExpression>> Values;
};

// Answers values from a table first, as the lattice would.
class CTableVal : public ICalcVal_InPlace {
public:
  SFixture &Fix;
  CTableVal(SFixture &f, std::shared_ptr<CExpression> target)
      : ICalcVal_InPlace(f.F, std::move(target), 0, std::cerr), Fix(f) {}
  // An entry is decisive even when it holds null, which then means "no constant value". Nodes
  // without an entry fall through to the in-place answer.
  exp_ptr getValRef(plain_ptr<CExpression> e, bool flag) override {
    auto it = Fix.Values.find(e.get());
    return it != Fix.Values.end() ? it->second : ICalcVal_InPlace::getValRef(e, flag);
  }
};

// CalcVal leaves its answer in calc.Result. Null means that no constant was found.
std::shared_ptr<CExpression> valueOf(SFixture &f, std::shared_ptr<CExpression> e) {
  CTableVal calc(f, e);
  CalcVal(e, calc);
  return calc.Result;
}

// x(index) = rhs with x holding the literal.
std::shared_ptr<CExpression> assignLinear(SFixture &f, std::shared_ptr<CMatrixData> x, double index,
                                          double rhs) {
  auto use = f.holding(x);
  auto lv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, use,
      make_node<CVariableRef>(CPos(), use->getVar(), UseDef_Def), vec{num(index)});
  // The right side is converted to the element type of the left side, so the int8 cases depend on
  // this line.
  lv->getDT() = x->getDT();
  f.Values[lv.get()] = nullptr;
  // The left side does not hold the value being written, so the calculator has to reach it through
  // this assignment, which must exist before lv is evaluated.
  auto as = make_node<CAssignExpression>(CPos(), lv, num(rhs));
  f.Values[as.get()] = num(rhs);
  f.Values.erase(lv.get());
  return valueOf(f, lv);
}

} // namespace

TEST(CalcVal, IndexedAssignmentGrowsWithZeros) {
  SFixture f;
  // Writing to index 4 of a two-element row makes four columns, and the skipped third element
  // becomes 0.
  EXPECT_EQ(elements(assignLinear(f, literal({1, 2}, {1, 2}), 4, 7)), "1 x 4: 1 2 0 7");
  SFixture s(Language_Scilab);
  // An empty array has no direction to keep, so the language decides: Scilab grows it into a
  // column.
  EXPECT_EQ(elements(assignLinear(s, literal({0, 0}, {}), 3, 7)), "3 x 1: 0 0 7");
  SFixture m;
  // Matlab grows the same empty array into a row.
  EXPECT_EQ(elements(assignLinear(m, literal({0, 0}, {}), 3, 7)), "1 x 3: 0 0 7");
  // A value beyond a matrix has no place to grow.
  EXPECT_FALSE(assignLinear(m, literal({2, 2}, {1, 2, 3, 4}), 7, 1));
  // Stored into an int8 array it saturates.
  EXPECT_EQ(elements(assignLinear(m, literal({1, 2}, {1, 2}, Int8), 2, 300)), "1 x 2: 1 127");
  // Scilab wraps instead.
  EXPECT_EQ(elements(assignLinear(s, literal({1, 2}, {1, 2}, Int8), 2, 300)), "1 x 2: 1 44");
}

TEST(CalcVal, ArrayReads) {
  SFixture f;
  // [1 2; 3 4] in storage order.
  auto a = literal({2, 2}, {1, 2, 3, 4});
  // Linear indices start at 1 and run down the columns, so index 2 is row 2, column 1 and yields
  // 3, although 2 is the second element in storage.
  auto linear = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, f.holding(a),
                                        vec{num(2)});
  // No size pass runs in these tests, so the extents of the result, which the calculator relies
  // on, are set by hand.
  linear->getSize().setConstDimension(1, 1);
  EXPECT_EQ(elements(valueOf(f, linear)), "1 x 1: 3");

  auto sub = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, f.holding(a),
                                     vec{num(2), num(1)});
  sub->getSize().setConstDimension(1, 1);
  // A subscripted read of one element comes back as a wrapped scalar, not as a 1 x 1 literal as in
  // the linear case, so it is unpacked in another way.
  auto v = std::dynamic_pointer_cast<CMatrix>(valueOf(f, sub));
  ASSERT_TRUE(v);
  EXPECT_EQ(get_constant(v->Data.ptr())->getDouble(), 3);

  auto row = literal({1, 3}, {5, 6, 7});
  auto pick = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, f.holding(row),
                                      vec{literal({1, 2}, {1, 3})});
  pick->getSize().setConstDimension(1, 2);
  EXPECT_EQ(elements(valueOf(f, pick)), "1 x 2: 5 7");

  // 26 elements exceed the unroll threshold of 25.
  std::vector<double> many(26, 1.0), idx;
  for (int k = 1; k <= 26; ++k)
    idx.push_back(k);
  auto big = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess,
                                     f.holding(literal({1, 26}, many)), vec{literal({1, 26}, idx)});
  big->getSize().setConstDimension(1, 26);
  EXPECT_FALSE(valueOf(f, big));
  // The value and the index still have 26 elements. Setting only the size of the access to 25 is
  // enough to bring the result back, so the limit applies to the extents of the access.
  big->getSize().setConstDimension(1, 25);
  EXPECT_TRUE(valueOf(f, big));
}

TEST(CalcVal, SizeQueriesAndNoPropagation) {
  SFixture f;
  auto x = f.holding(literal({2, 3}, {1, 2, 3, 4, 5, 6}));
  // Asks for an extent beyond the two dimensions of x. Such dimensions count as 1, so the query
  // folds to a constant, and it has the type used for sizes and not the type of x.
  auto d = make_node<CDimOf>(x, 4);
  auto v = valueOf(f, d);
  ASSERT_TRUE(get_constant(v));
  EXPECT_EQ(get_constant(v)->getDouble(), 1);
  EXPECT_EQ(v->getDT(), CDataType().setSizeType());

  auto y = make_node<CVariable>(CPos(), "y");
  y->NoPropagation.NoConstPropagation = true;
  auto def = make_node<CVariableRef>(CPos(), y, UseDef_Def);
  auto as = make_node<CAssignExpression>(CPos(), def, num(3));
  // The assigned value is a plain constant, so the flag on the variable is all that holds it back.
  // The same nodes give a value once the flag is cleared.
  EXPECT_FALSE(valueOf(f, def));
  y->NoPropagation.NoConstPropagation = false;
  EXPECT_TRUE(valueOf(f, def));
}

namespace {

// Claims a change on every step.
class COpAlwaysChanges : public MatrixOperators::COpScalarBinary {
public:
  COpAlwaysChanges() : COpScalarBinary(ScalarOperators::Add) {}
  // Folding works on a copy of the operator, so the clone must be of this class. A clone of the
  // base class would fold 1 + 2 in the usual way and end the loop.
  std::shared_ptr<IOp> cloneOp() const override {
    return MatrixOperators::make_op<COpAlwaysChanges>();
  }
  // Offers no value directly, which leaves the result to the folding steps.
  bool CalcVal(COperator *, ICalcVal &) override { return false; }
  bool ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                        const SConstPropagationOptions &) override {
    // Reports a change but leaves the expression as it was, so repeating until nothing changes
    // would never end.
    return true;
  }
};

} // namespace

TEST(CalcValDeathTest, EndlessFoldingIsAnInternalError) {
  SFixture f;
  auto op =
      make_node<COperator>(CPos(), MatrixOperators::make_op<COpAlwaysChanges>(), num(1), num(2));
  // The expected end is an abnormal death with a message, unlike user errors, which the other
  // tests expect as ordinary exit codes.
  EXPECT_DEATH(valueOf(f, op), "Infinite loop in doConstPropagation");
}

namespace {

class CLatticeVal : public CTableVal {
public:
  using CTableVal::CTableVal;
  bool isSCC() override { return true; }
};

} // namespace

// In place, a literal or an interval is already in its final form and gives no result. The lattice
// needs a value for each node, so there the same nodes evaluate to themselves.
TEST(CalcVal, IntervalsAndLiteralsOnlyInTheLattice) {
  SFixture f;
  auto ai = make_node<CAllInterval>(CPos(), num(2), num(4));
  EXPECT_FALSE(valueOf(f, ai));
  CLatticeVal calc(f, ai);
  CalcVal(ai, calc);
  auto v = std::dynamic_pointer_cast<CAllInterval>(calc.Result);
  ASSERT_TRUE(v);
  EXPECT_EQ(get_constant(v->Stop.ptr())->getDouble(), 4);

  auto lit = literal({1, 2}, {1, 2});
  EXPECT_FALSE(valueOf(f, lit));
  CLatticeVal lc(f, lit);
  CalcVal(lit, lc);
  EXPECT_EQ(elements(lc.Result), "1 x 2: 1 2");
}

// Folding works on a copy; a copy of a user call would register as a second
// caller of its function and cut the real call's parameter links.
TEST(CalcVal, OperatorOverAUserCallIsNotFoldedOnACopy) {
  SFixture f;
  auto g = make_node<CFunction>(CPos::create("g.m"));
  g->Mode = CFunction::Instantiated;
  auto call = make_node<CFuncCallUser>(CPos(), "g");
  // Registers the call in g->Caller. That list is what a second copy of the call would disturb,
  // and it is checked at the end.
  call->setFunction(g);
  call->getSize().setConstNDim(2);
  call->getSize().setConstDimension(1, 1);
  call->getDT() = Dbl;
  auto two = make_matrix(num(2));
  two->getSize().setConstNDim(2);
  two->getSize().setConstDimension(1, 1);
  auto mul = MatrixOperators::makeop_matrixmul(CPos(), two, call);
  CLatticeVal calc(f, mul);
  CalcVal(mul, calc);
  EXPECT_FALSE(calc.Result);
  EXPECT_EQ(g->Caller.size(), 1u);
  EXPECT_EQ(g->getSingleCaller(), call);

  // Without a call the same product still folds into an element-wise one.
  auto x = f.holding(literal({1, 1}, {3}));
  // Without its table entry x has no known value, so the product cannot fold to a number and only
  // the operator can be rewritten.
  f.Values.erase(x.get());
  // two already belongs to the first product, so the second one gets its own copy.
  auto plain = MatrixOperators::makeop_matrixmul(CPos(), MatrixAST::clone(two), x);
  CLatticeVal pc(f, plain);
  CalcVal(plain, pc);
  ASSERT_TRUE(pc.Result);
  // With 1 x 1 operands a matrix product equals an element-wise one, which is why the rewrite is
  // allowed.
  EXPECT_EQ(pc.Result->getInfo().find("MatrixMul"), std::string::npos) << pc.Result->getInfo();
}
