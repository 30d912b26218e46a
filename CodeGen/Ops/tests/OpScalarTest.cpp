// Scalar operator nodes: folding and simplification of the unary, inline-if,
// alternative-range, "any" and binary nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

// Both flags default to false, so a plain signed real type needs only its kind and width.
CDataType type(uint32_t kind, int bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}
// Results are compared with these as whole types, as in the folded int32 sum, so a flag that
// differs from what folding yields fails a test even when the width is right. CD differs from D
// only in the complex flag.
const CDataType D = type(CDataType::DataType_Float, 64);
const CDataType I32 = type(CDataType::DataType_Int, 32);
const CDataType I16 = type(CDataType::DataType_Int, 16);
const CDataType B = type(CDataType::DataType_Bool, 8, true);
const CDataType CD = type(CDataType::DataType_Float, 64, false, true);

// The type matters as much as the value: num(0, I32) lets x * 0 fold, while num(0) is a double
// zero and does not.
std::shared_ptr<CExpression> num(double v, const CDataType &dt = D) {
  return make_const(CPos(), v, dt);
}

// GoogleTest builds a new fixture for each test, so variable names start again at v0 and no tree
// is shared between tests.
class OpScalar : public ::testing::Test {
protected:
  // Holds the variables until the test ends; its size also numbers the next name.
  std::vector<std::shared_ptr<CVariable>> Vars;

  // A scalar variable read; `effects` stands for a call with side effects.
  std::shared_ptr<CVariableRef> var(const CDataType &dt = D, bool effects = false) {
    // The name is built before the push, so the first variable is v0 and two calls never give the
    // same variable.
    Vars.push_back(make_node<CVariable>(CPos(), "v" + std::to_string(Vars.size())));
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    r->getDT() = dt;
    // Scalar binary nodes abort on an operand whose size is not scalar, so every read made here
    // gets the size at once.
    r->getSize().setType(CSize::SizeType_Scalar);
    if (effects)
      r->SideEffects = SideEffects_Yes;
    return r;
  }

  // Runs one visit of the node's own operator and returns what stands in the slot afterwards. A
  // rule that replaces the node writes to the slot; if none does, the slot still holds n.
  // Comparing the result with the node by pointer therefore tests that it was not replaced. The
  // helper itself does not visit the operands first.
  static exp_ptr propagate(std::shared_ptr<COperator> n, ELanguage lang = Language_Matlab,
                           bool force = false) {
    // A second pointer to the node: the rule may overwrite the slot while n still keeps the old
    // node alive.
    exp_ptr slot = n;
    SConstPropagationOptions o(lang);
    o.IgnoreSideEffects = force;
    n->Op->ConstPropagation(slot, n, o);
    return slot;
  }

  // The value of a real constant. A null or any other node records a failure and gives NaN, which
  // equals nothing, so the caller's comparison fails too instead of crashing. EXPECT is used
  // because ASSERT cannot return from a function with a result.
  static double value(const exp_ptr &e) {
    auto c = std::dynamic_pointer_cast<CConstantReal>(e);
    EXPECT_TRUE(c) << (e ? e->getInfo() : "null");
    return c ? c->getDouble() : NAN;
  }
};

using OpScalarDeathTest = OpScalar;

} // namespace

TEST_F(OpScalar, UnaryOverIntervalsAndRanges) {
  auto iv = make_node<CAllInterval>(CPos(), num(1.5), num(7.2));
  // The _noopt builder leaves the node as written, so the rewrite seen here comes from propagate.
  // Floor moves onto both bounds and folds there: 1.5 becomes 1 and 7.2 becomes 7.
  exp_ptr r = propagate(makeop_scalar_unary_noopt(CPos(), SO::Floor, iv));
  auto out = std::dynamic_pointer_cast<CAllInterval>(r);
  ASSERT_TRUE(out);
  EXPECT_EQ(value(out->Start.ptr()), 1);
  EXPECT_EQ(value(out->Stop.ptr()), 7);
  // exp is not one of the moved operators.
  auto iv2 = make_node<CAllInterval>(CPos(), num(1.5), num(7.2));
  auto e = makeop_scalar_unary_noopt(CPos(), SO::Exp, iv2);
  EXPECT_EQ(propagate(e), e);

  // round of a value known to be integral is the value.
  auto k = var();
  // The interval alone does not make k integral; the modulo of 1 does. Below, y has the same
  // interval without a modulo and keeps its round.
  k->getVR().setInterval(0, 1000);
  k->getVR().setModulo(1);
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::Round, k), k);
  auto y = var();
  y->getVR().setInterval(0, 1000);
  EXPECT_EQ(isop_scalar_unary(makeop_scalar_unary(CPos(), SO::Round, y).get()), SO::Round);
  // Halves round away from zero as in MATLAB; rounding to even would give 2.
  EXPECT_EQ(value(makeop_scalar_unary(CPos(), SO::Round, num(2.5))), 3);
  auto x = var();
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::Identical, x), x);
}

TEST_F(OpScalar, UnaryComplexParts) {
  auto x = var();
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::Real, x), x);
  auto z = var(CD);
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::ComplexReal, z), z);
  EXPECT_EQ(isop_scalar_unary(makeop_scalar_unary(CPos(), SO::Real, z).get()), SO::Real);
  // A real value swapped is the imaginary part.
  EXPECT_EQ(isop_scalar_unary(makeop_scalar_unary(CPos(), SO::ComplexSwap, x).get()),
            SO::ComplexImag);
  // imag of a real int16 is the int16 zero.
  exp_ptr zero = makeop_scalar_unary(CPos(), SO::Imag, var(I16));
  EXPECT_EQ(value(zero), 0);
  EXPECT_EQ(zero->getDT(), I16);

  auto a = var(), b = var();
  // Builds a new node on each call, so a rewrite of one cannot affect the next case, while a and b
  // stay the same nodes and can be compared by pointer. The type is set by hand because the unary
  // rules need a known operand type.
  auto cplx = [&] {
    auto c = makeop_scalar_binary_noopt(CPos(), SO::Complex, a, b);
    c->getDT() = CD;
    return c;
  };
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::Imag, cplx()), b);
  EXPECT_EQ(makeop_scalar_unary(CPos(), SO::Real, cplx()), a);
  // Swapping does not leave a unary node here: complex(a, b) becomes complex(b, a) with the same
  // two operands.
  exp_ptr sw = makeop_scalar_unary(CPos(), SO::ComplexSwap, cplx());
  ASSERT_EQ(isop_scalar_binary(sw.get()), SO::Complex);
  auto n = std::static_pointer_cast<COperator>(sw);
  EXPECT_EQ(n->Child[0].ptr(), b);
  EXPECT_EQ(n->Child[1].ptr(), a);

  // An unknown operand type blocks everything after the identity.
  auto u = var(CDataType());
  // With a known real type this Real would vanish, as it does for x at the top of the test.
  auto node = makeop_scalar_unary_noopt(CPos(), SO::Real, u);
  EXPECT_EQ(propagate(node), node);
}

TEST_F(OpScalar, InlineIfAlternativeRangeAndAny) {
  auto a = var(), b = var();
  EXPECT_EQ(propagate(makeop_scalar_inlineif(CPos(), num(0), a, b)), b);
  // NaN is not equal to 0, so it counts as true and picks the then-value, just as 2 does.
  EXPECT_EQ(propagate(makeop_scalar_inlineif(CPos(), num(NAN), a, b)), a);
  EXPECT_EQ(propagate(makeop_scalar_inlineif(CPos(), num(2), a, b)), a);
  // Equal values: the then-value, unless dropping the condition drops a side effect.
  auto a2 = make_node<CVariableRef>(CPos(), a->getVar(), UseDef_Use);
  // The two reads are different nodes of one variable, so the rule has to compare trees, not
  // pointers.
  EXPECT_EQ(propagate(makeop_scalar_inlineif(CPos(), var(), a, a2)), a);
  auto keep = makeop_scalar_inlineif(CPos(), var(D, true), a, a2);
  EXPECT_EQ(propagate(keep), keep);
  auto differ = makeop_scalar_inlineif(CPos(), var(), a, b);
  EXPECT_EQ(propagate(differ), differ);
  // Operand 0 is the condition and takes no complex conversion; operands 1 and 2 are the values
  // and may need one to agree with each other.
  EXPECT_FALSE(differ->Op->InsertComplexConv(0));
  EXPECT_TRUE(differ->Op->InsertComplexConv(1));
  EXPECT_TRUE(differ->Op->InsertComplexConv(2));

  // Never folded, even over two constants.
  auto alt = makeop_scalar_alternativerange(CPos(), num(1), num(5));
  EXPECT_EQ(propagate(alt), alt);

  // A constant among the choices settles the node at once; with only variables, as in the next
  // case, it stays undecided.
  EXPECT_EQ(value(propagate(makeop_scalar_any(CPos(), a, num(3)))), 3);
  auto any = makeop_scalar_any(CPos(), std::vector<exp_ptr>{a, b});
  EXPECT_EQ(propagate(any), any);
}

// Lowers operand 1 on its own through a callback with a fixed answer, then checks that the answer
// has taken that operand's place in the node.
TEST_F(OpScalarDeathTest, InlineIfOperandLowersThroughTheCallback) {
  auto node = makeop_scalar_inlineif(CPos(), var(), var(), var());
  exp_ptr slot = node;
  exp_list idx;
  exp_ptr lowered = var();
  // A local struct cannot use the test's local variables, so the answer is a member that is filled
  // in after construction. Only Loopify matters here; the other overrides return neutral values to
  // complete the interface.
  struct : IOp::ILoopifyCallback {
    exp_ptr Answer;
    std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
    exp_ptr Loopify(const exp_list &, exp_ptr) override { return Answer; }
    exp_ptr LoopifySize(exp_ptr e, dim_t) override { return e; }
    exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
    exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
    bool CanUnroll(int64_t, exp_ptr) override { return false; }
  } cb;
  cb.Answer = lowered;
  auto *op = static_cast<COp *>(node->Op.get());
  op->LoopifyChild(slot, node, 1, idx, cb);
  EXPECT_EQ(node->Child[1].get(), lowered.get());
  // "Any" has no cost and no C form: it must be resolved before.
  auto any = makeop_scalar_any(CPos(), var(), var());
  // The statement runs in a child process, so its abort leaves this one alive and the node can
  // still be used on the next line.
  EXPECT_DEATH(any->Op->LoopifyExpComplexityOp(any.get()),
               "LoopifyExpComplexityOp not implemented");
  any->Op->Init(any.get()); // kind 4 passes the completeness check
}

TEST_F(OpScalar, BinaryFoldingAndNeutralElements) {
  EXPECT_EQ(value(makeop_scalar_binary(CPos(), SO::Add, num(3), num(4), Language_Matlab)), 7);
  // Built with language 4, integral results fold.
  exp_ptr seven = makeop_scalar_binary(CPos(), SO::Add, num(3, I32), num(4, I32), Language_Unknown);
  EXPECT_EQ(value(seven), 7);
  EXPECT_EQ(seven->getDT(), I32);
  // A constant and a non-constant do not fold; an unknown type blocks folding.
  auto x = var();
  // 2 is not neutral for addition either, so no other rule removes the node.
  EXPECT_EQ(isop_scalar_binary(
                makeop_scalar_binary(CPos(), SO::Add, var(), num(2), Language_Matlab).get()),
            SO::Add);
  // A constant made without a type is a double, so the type is cleared afterwards.
  auto untyped = num(3);
  untyped->getDT() = CDataType();
  EXPECT_EQ(isop_scalar_binary(
                makeop_scalar_binary(CPos(), SO::Add, untyped, num(4), Language_Matlab).get()),
            SO::Add);

  // x + 0 and 0 + x are x; a result type other than x's casts x.
  EXPECT_EQ(makeop_scalar_binary(CPos(), SO::Add, x, num(0), Language_Matlab), x);
  EXPECT_EQ(makeop_scalar_binary(CPos(), SO::Add, num(0), x, Language_Matlab), x);
  EXPECT_EQ(makeop_scalar_binary(CPos(), SO::Mul, x, num(1), Language_Matlab), x);
  auto flag = var(B);
  // A logical plus a double is a double in MATLAB. Returning flag itself would change the type of
  // the expression, so the sum becomes a cast to double with flag as its operand.
  exp_ptr cast = makeop_scalar_binary(CPos(), SO::Add, flag, num(0), Language_Matlab);
  ASSERT_TRUE(isop_typecast(cast.get()));
  EXPECT_EQ(isop_typecast(cast.get())->first, D);
  EXPECT_EQ(static_cast<COperator *>(cast.get())->Child[0].ptr(), flag);

  // x * 0 is 0 in integer arithmetic only: NaN and Inf survive in floating point.
  exp_ptr izero = makeop_scalar_binary(CPos(), SO::Mul, var(I32), num(0, I32), Language_Matlab);
  EXPECT_EQ(value(izero), 0);
  EXPECT_EQ(izero->getDT(), I32);
  EXPECT_EQ(
      isop_scalar_binary(makeop_scalar_binary(CPos(), SO::Mul, x, num(0), Language_Matlab).get()),
      SO::Mul);
  // 0 / x is NaN when x is 0, so a zero numerator does not settle a floating-point division.
  EXPECT_EQ(isop_scalar_binary(
                makeop_scalar_binary(CPos(), SO::DivTrunc, num(0), x, Language_Matlab).get()),
            SO::DivTrunc);
  // An absorbed operand with side effects stays unless forced.
  auto call = var(I32, true);
  // Built without simplification so that one node serves both calls: the first must leave it
  // whole, and the second, told to ignore side effects, folds it to 0.
  auto mul = makeop_scalar_binary_noopt(CPos(), SO::Mul, call, num(0, I32));
  EXPECT_EQ(propagate(mul), mul);
  EXPECT_EQ(value(propagate(mul, Language_Matlab, true)), 0);
}

TEST_F(OpScalar, BinaryShortCircuitZeroElements) {
  // false && f(): f() never runs, so it folds whatever f() does.
  exp_ptr r =
      makeop_scalar_binary(CPos(), SO::LogicalAndSC, num(0, B), var(B, true), Language_Matlab);
  EXPECT_EQ(value(r), 0);
  EXPECT_EQ(r->getDT().Type, CDataType::DataType_Bool);
  // A true left operand decides the "or" in the same way, so the call on the right is dropped with
  // its side effect.
  EXPECT_EQ(value(makeop_scalar_binary(CPos(), SO::LogicalOrSC, num(1, B), var(B, true),
                                       Language_Matlab)),
            1);
  // f() && false: f() runs first, so the node stays.
  EXPECT_EQ(isop_scalar_binary(makeop_scalar_binary(CPos(), SO::LogicalAndSC, var(B, true),
                                                    num(0, B), Language_Matlab)
                                   .get()),
            SO::LogicalAndSC);
  // Without a side effect on the left, the false on the right decides the result and the left
  // operand can go.
  EXPECT_EQ(
      value(makeop_scalar_binary(CPos(), SO::LogicalAndSC, var(B), num(0, B), Language_Matlab)), 0);
}

TEST_F(OpScalar, BinaryConstPropagationRulesOneAndThree) {
  EXPECT_EQ(value(propagate(makeop_scalar_binary_noopt(CPos(), SO::Add, num(3), num(4)))), 7);
  auto x = var();
  EXPECT_EQ(propagate(makeop_scalar_binary_noopt(CPos(), SO::Sub, x, num(0))), x);
  // A range of one value is that value.
  auto n = makeop_scalar_binary_noopt(CPos(), SO::Add, x, var());
  // The operands carry no ranges; only the range [5, 5] written on the node itself gives the
  // value. The sum m below is the same without that range and stays.
  n->getDT() = D;
  n->getVR().setInterval(5, 5);
  EXPECT_EQ(value(propagate(n)), 5);
  auto m = makeop_scalar_binary_noopt(CPos(), SO::Add, x, var());
  EXPECT_EQ(propagate(m), m);
}

TEST_F(OpScalar, ComplexClassification) {
  // The answer is 1 for a value with only a real part, 2 for one with only an imaginary part, and
  // 0 when neither can be told. A real type is enough for 1.
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(var()), 1);
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(var(CD)), 0);
  auto re = makeop_scalar_unary_noopt(CPos(), SO::ComplexReal, var());
  auto im = makeop_scalar_unary_noopt(CPos(), SO::ComplexImag, var());
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(re), 1);
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(im), 2);
  // For an operator node the part is the operand itself, not a copy.
  EXPECT_EQ(COpScalarBinary::getComplexReal(re), re->Child[0].ptr());
  EXPECT_EQ(COpScalarBinary::getComplexImag(im), im->Child[0].ptr());
  // Each getter answers only for its own kind. The imaginary part of a purely real node is null,
  // not a zero constant, so a caller has to check the result.
  EXPECT_EQ(COpScalarBinary::getComplexImag(re), nullptr);
  auto x = var();
  EXPECT_EQ(COpScalarBinary::getComplexReal(x), x);
  EXPECT_EQ(COpScalarBinary::getComplexReal(var(CD)), nullptr);
}

TEST_F(OpScalarDeathTest, ShortCircuitOfScalarOperands) {
  auto m = var();
  m->getSize().setConstDimension({2, 2});
  // This builder takes only non-scalar operands. A scalar on either side aborts, and the pattern,
  // a regular expression with its brackets escaped, tells which side it was.
  EXPECT_DEATH(makeop_binary_shortcircuit(CPos(), SO::LogicalAndSC, var(B), m),
               "!Child1->getSize\\(\\).isScalar\\(\\)");
  EXPECT_DEATH(makeop_binary_shortcircuit(CPos(), SO::LogicalAndSC, m, var(B)),
               "!Child2->getSize\\(\\).isScalar\\(\\)");
  auto m2 = var();
  m2->getSize().setConstDimension({3, 1});
  // The sizes 2x2 and 3x1 do not have to agree. The result is a CMatrix wrapper with the scalar
  // operator node inside it.
  exp_ptr r = makeop_binary_shortcircuit(CPos(), SO::LogicalOrSC, m, m2);
  auto *wrap = dynamic_cast<CMatrix *>(r.get());
  ASSERT_TRUE(wrap);
  EXPECT_EQ(isop_scalar_binary(wrap->Data.get()), SO::LogicalOrSC);
  // Scalar binary nodes check their operand sizes before simplifying.
  auto n = makeop_scalar_binary_noopt(CPos(), SO::Add, m, var());
  exp_ptr slot = n;
  EXPECT_DEATH(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)),
               "op->Child\\[0\\]->getSize\\(\\).isScalar\\(\\)");
}

namespace {

// Answers from the formats in the tree, as the in-place calculators do.
class CTreeFormat : public virtual CalcFormat::ICalcFormat {
public:
  bool isSCC() override { return false; }
  void SCCRecalcBottom() override {}
  void RaiseError() override {}
  std::shared_ptr<CFunction> getFunction() override { return nullptr; }
  int getDebugLevel() override { return 0; }
  std::ostream &getDebugOut() override { return std::cerr; }
  const CDataType &getDT(plain_ptr<CExpression> e) override { return e->getDT(); }
  // Types and sizes are reported as known for each node, even one whose type was never set, so
  // getDT answers with whatever the node holds.
  bool hasDT(plain_ptr<CExpression>) override { return true; }
  const CSize &getSize(plain_ptr<CExpression> e) override { return e->getSize(); }
  const CSize &getSizeUndef(plain_ptr<CExpression> e) override { return e->getSize(); }
  bool hasSize(plain_ptr<CExpression>) override { return true; }
  dim_t getNDim(plain_ptr<CExpression>) override { return -1; }
  const CValRange &getValRange(plain_ptr<CExpression> e) override { return e->getVR(); }
  // A range counts as known only once an interval was set, so a plain var() has none.
  bool hasValRange(plain_ptr<CExpression> e) override { return e->getVR().isIntervalFilled(); }
  // A constant is its own value; nothing else has one.
  exp_ptr getValRef(plain_ptr<CExpression> e, bool) override {
    return dynamic_cast<CConstantReal *>(e.get()) ? e->shared_from_this<CExpression>() : nullptr;
  }
  // Must agree with getValRef: true exactly where that returns a node, or a calculator would be
  // promised a value and get null.
  bool hasVal(plain_ptr<CExpression> e, bool) override {
    return dynamic_cast<CConstantReal *>(e.get()) != nullptr;
  }
};

// ICalcVal and CTreeFormat share one virtual ICalcFormat base, so the queries of ICalcVal are
// answered by CTreeFormat and only the place for the result is added here.
class CValCalc final : public CalcFormat::ICalcVal, public CTreeFormat {
public:
  // Null until an operator writes a value through ref(), which is how a test tells that none was
  // found.
  exp_ptr Result;
  exp_ptr &ref() override { return Result; }
};

class CRangeCalc final : public CalcFormat::ICalcValRange, public CTreeFormat {
public:
  CValRange Range;
  CValRange &ref() override { return Range; }
};

} // namespace

TEST_F(OpScalar, ValuesAndRangesThroughTheCalculator) {
  CValCalc calc;
  CRangeCalc rcalc;
  // Settled by the class in both cases; a value exists only when one was written.
  auto sum = makeop_scalar_binary_noopt(CPos(), SO::Add, num(3, I32), num(4, I32));
  // True means that the operator handled the request, not that a value exists; the result has to
  // be looked at for that.
  EXPECT_TRUE(sum->Op->CalcVal(sum.get(), calc));
  EXPECT_EQ(value(calc.Result), 7);
  // Without this reset the 7 from the first sum would remain and hide that the next call writes
  // nothing.
  calc.Result = nullptr;
  auto open = makeop_scalar_binary_noopt(CPos(), SO::Add, var(), num(4));
  EXPECT_TRUE(open->Op->CalcVal(open.get(), calc));
  EXPECT_EQ(calc.Result, nullptr);
  auto fl = makeop_scalar_unary_noopt(CPos(), SO::Floor, num(2.7));
  EXPECT_TRUE(fl->Op->CalcVal(fl.get(), calc));
  EXPECT_EQ(value(calc.Result), 2);

  auto a = var(), b = var();
  a->getVR().setInterval(1, 2);
  b->getVR().setInterval(10, 20);
  auto add = makeop_scalar_binary_noopt(CPos(), SO::Add, a, b);
  add->getDT() = D;
  // The bounds add up pairwise: 1 + 10 = 11 and 2 + 20 = 22.
  CValRange r = add->Op->CalcValRange(add.get(), rcalc);
  EXPECT_EQ(r.Lower, 11);
  EXPECT_EQ(r.Upper, 22);
  auto iif = makeop_scalar_inlineif(CPos(), var(), a, b);
  // Either value may be chosen, so the range spans both: [1, 2] and [10, 20] give [1, 20], gap
  // included. The condition has no range and adds nothing.
  r = iif->Op->CalcValRange(iif.get(), rcalc);
  EXPECT_EQ(r.Lower, 1);
  EXPECT_EQ(r.Upper, 20);
  auto fa = makeop_scalar_unary_noopt(CPos(), SO::Floor, a);
  fa->getDT() = D;
  r = fa->Op->CalcValRange(fa.get(), rcalc);
  EXPECT_EQ(r.Lower, 1);
  EXPECT_EQ(r.Upper, 2);

  // Merged types are written back to the value operands only.
  std::vector<CDataType> types = {B, I32, D};
  // The vector is input and output: the merged type replaces entries 1 and 2 and is also returned.
  // EXPECT_EQ takes types[1] by reference, so it compares the entry as it is after the call.
  EXPECT_EQ(iif->Op->CalcDataType(types, iif.get(), Language_Matlab), types[1]);
  EXPECT_EQ(types[0], B);
  EXPECT_EQ(types[1], types[2]);
}

TEST_F(OpScalar, LoweringReplacesEachOperandByItsElement) {
  // The loop generator's element of an operand: here a constant per operand.
  struct CElements : IOp::ILoopifyCallback {
    std::vector<size_t> IndexCounts;
    // Counts up so that each operand gets its own constant: 10 for the first and 11 for the
    // second. Operands lowered in the wrong order or twice would show in the values.
    double Next = 10;
    std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
    exp_ptr Loopify(const exp_list &idx, exp_ptr) override {
      IndexCounts.push_back(idx.size());
      return num(Next++);
    }
    exp_ptr LoopifySize(exp_ptr e, dim_t) override { return e; }
    exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
    exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
    bool CanUnroll(int64_t, exp_ptr) override { return false; }
  } cb;
  auto n = makeop_scalar_binary_noopt(CPos(), SO::Add, var(), var());
  exp_ptr slot = n;
  exp_list idx = {num(0), num(1)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  // The node stays and only its operands are exchanged, so whatever points to it remains valid.
  EXPECT_EQ(slot, n);
  EXPECT_EQ(value(n->Child[0].ptr()), 10);
  EXPECT_EQ(value(n->Child[1].ptr()), 11);
  // One call per operand, each with the full list of two indices.
  EXPECT_EQ(cb.IndexCounts, (std::vector<size_t>{2, 2}));
  // Attaching a scalar operator makes the node a scalar.
  for (auto node :
       {std::static_pointer_cast<COperator>(n), makeop_scalar_inlineif(CPos(), var(), var(), var()),
        makeop_scalar_alternativerange(CPos(), var(), var())}) {
    // The size is made 2x2 first; otherwise a node that was already scalar would pass without Init
    // doing anything.
    node->getSize().setConstDimension({2, 2});
    node->Op->Init(node.get());
    EXPECT_TRUE(node->getSize().isScalar()) << node->Name;
  }
  // The constant that replaced the operand names n as its parent, so the link was renewed with the
  // exchange.
  EXPECT_EQ(n->Child[0]->getParentNode().get(), n.get());
  // One element costs the operation plus its operands.
  EXPECT_EQ(n->Op->LoopifyExpComplexity(n.get()), unsigned(SO::Add->Complexity));
}

namespace {

std::shared_ptr<CComplexConstant> cplx(double re, double im, const CDataType &dt = CD) {
  return std::static_pointer_cast<CComplexConstant>(make_constcomplex(CPos(), re, im, dt));
}

// The complex counterpart of value(): a node that is not a complex constant records a failure and
// yields NaN parts, which compare unequal to any expected number.
std::complex<double> cvalue(const exp_ptr &e) {
  auto z = std::dynamic_pointer_cast<CComplexConstant>(e);
  EXPECT_TRUE(z) << (e ? e->getInfo() : "null");
  return z ? z->getDoubleComplex() : std::complex<double>(NAN, NAN);
}

} // namespace

TEST_F(OpScalar, ComplexConstantsFold) {
  // Real with complex through the complex evaluation, either side.
  exp_ptr sum = makeop_scalar_binary(CPos(), SO::Add, num(2), cplx(1, 2), Language_Matlab);
  // The real 2 acts as 2 + 0i, so only the real part changes: 2 + 1 = 3.
  EXPECT_EQ(cvalue(sum), std::complex<double>(3, 2));
  EXPECT_TRUE(sum->getDT().isComplex());
  EXPECT_EQ(cvalue(makeop_scalar_binary(CPos(), SO::Sub, cplx(1, 2), num(5), Language_Matlab)),
            std::complex<double>(-4, 2));
  // (1 + 2i)(3 + 4i) has the real part 3 - 8 = -5 and the imaginary part 4 + 6 = 10.
  EXPECT_EQ(cvalue(makeop_scalar_binary(CPos(), SO::Mul, cplx(1, 2), cplx(3, 4), Language_Matlab)),
            std::complex<double>(-5, 10));
  // A result that is real by its operator is a real constant.
  EXPECT_EQ(value(makeop_scalar_binary(CPos(), SO::Equal, cplx(1, 2), cplx(1, 2), Language_Matlab)),
            1);
  // An operator without complex evaluation, and a non-constant, stay nodes.
  EXPECT_EQ(
      isop_scalar_binary(
          makeop_scalar_binary(CPos(), SO::BitAnd, cplx(1, 2), num(1), Language_Matlab).get()),
      SO::BitAnd);
  EXPECT_EQ(isop_scalar_binary(
                makeop_scalar_binary(CPos(), SO::Add, var(CD), cplx(1, 2), Language_Matlab).get()),
            SO::Add);

  // complex(a, b) of two real constants is a complex constant of copies.
  auto re = num(3), im = num(4);
  exp_ptr z = makeop_scalar_binary(CPos(), SO::Complex, re, im, Language_Matlab);
  EXPECT_EQ(cvalue(z), std::complex<double>(3, 4));
  auto *zc = static_cast<CComplexConstant *>(z.get());
  // A node names a single parent, so the constant takes copies; re and im can stay in the tree
  // they came from.
  EXPECT_NE(zc->Real.get(), re.get());
  EXPECT_EQ(zc->Real->getParentNode().get(), zc);
  EXPECT_EQ(z->getDT(), CD);

  // Unary operators over complex constants.
  EXPECT_EQ(cvalue(makeop_scalar_unary(CPos(), SO::Conj, cplx(1, 2))), std::complex<double>(1, -2));
  EXPECT_EQ(value(makeop_scalar_unary(CPos(), SO::Real, cplx(3, 4))), 3);
  EXPECT_EQ(value(makeop_scalar_unary(CPos(), SO::Imag, cplx(3, 4))), 4);

  // The same through constant propagation and through the in-place calculator.
  auto node = makeop_scalar_binary_noopt(CPos(), SO::Add, cplx(1, 1), cplx(2, -3));
  EXPECT_EQ(cvalue(propagate(node)), std::complex<double>(3, -2));
  // The node can be used again because propagate put its result in a slot of its own.
  CalcFormat::ICalcVal_InPlace calc(nullptr, node, 0, std::cerr);
  EXPECT_TRUE(node->Op->CalcVal(node.get(), calc));
  EXPECT_EQ(cvalue(calc.Result), std::complex<double>(3, -2));
}

TEST_F(OpScalar, ComplexConstantParts) {
  // Zero would fit both kinds; it is classed as real.
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(cplx(0, 0)), 1);
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(cplx(2, 0)), 1);
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(cplx(0, 5)), 2);
  EXPECT_EQ(COpScalarBinary::isComplexRealImag(cplx(1, 2)), 0);
  auto z = cplx(2, 0);
  exp_ptr r = COpScalarBinary::getComplexReal(z);
  EXPECT_EQ(value(r), 2);
  // The part of a constant is a copy, unlike the part of an operator node, so the caller can place
  // it in another tree without taking it from z.
  EXPECT_NE(r.get(), z->Real.get());
  EXPECT_EQ(COpScalarBinary::getComplexReal(cplx(1, 2)), nullptr);
  EXPECT_EQ(value(COpScalarBinary::getComplexImag(cplx(0, 5))), 5);
  EXPECT_EQ(COpScalarBinary::getComplexImag(cplx(1, 5)), nullptr);

  // The complex constant an expression stands for.
  EXPECT_EQ(get_complexconstant(z), z);
  auto i16 = num(7, I16);
  auto fromReal = get_complexconstant(i16);
  ASSERT_TRUE(fromReal);
  EXPECT_EQ(fromReal->getDoubleComplex(), std::complex<double>(7, 0));
  EXPECT_NE(fromReal->Real.get(), i16.get());
  // The added zero imaginary part takes the type of the real constant, so an int16 stays int16 in
  // both parts.
  EXPECT_EQ(fromReal->Imag->getDT(), I16);
  // A matrix wrapper around a single constant is looked through.
  EXPECT_EQ(get_complexconstant(make_node<CMatrix>(exp_ptr(cplx(1, 2))))->getDoubleComplex(),
            std::complex<double>(1, 2));
  EXPECT_EQ(get_complexconstant(var()), nullptr);
  EXPECT_EQ(get_complexconstant(nullptr), nullptr);
}

TEST_F(OpScalar, MinMaxOfSeparateRanges) {
  auto x = var(), y = var();
  x->getVR().setInterval(5, 9);
  y->getVR().setInterval(1, 5);
  // Touching ranges are enough: x is at least 5 and y at most 5, so x is the maximum, and in a tie
  // both are 5.
  EXPECT_EQ(propagate(makeop_scalar_binary_noopt(CPos(), SO::Max, x, y)), x);
  EXPECT_EQ(propagate(makeop_scalar_binary_noopt(CPos(), SO::Min, x, y)), y);
  EXPECT_EQ(propagate(makeop_scalar_binary_noopt(CPos(), SO::Max, y, x)), x);
  // Equal trees need no range.
  auto z = var();
  // The clone is a different node with the same content; the first operand is the one returned.
  EXPECT_EQ(propagate(makeop_scalar_binary_noopt(CPos(), SO::Min, z, MatrixAST::clone(z))), z);
  // An unbounded side decides nothing.
  auto open = var();
  open->getVR().setInterval(-INFINITY, 9);
  auto n = makeop_scalar_binary_noopt(CPos(), SO::Max, open, y);
  EXPECT_EQ(propagate(n), n);
}

TEST_F(OpScalar, IntervalArithmeticOnTheBounds) {
  // The size is set for the operand check of the scalar binary nodes, since these intervals are
  // made without var().
  auto iv = [](double lo, double up) {
    auto r = make_node<CAllInterval>(CPos(), num(lo), num(up));
    r->getSize().setType(CSize::SizeType_Scalar);
    r->getDT() = D;
    return r;
  };
  // Both bounds must have folded to constants. Anything that is not an interval records a failure
  // and gives a NaN pair, which matches no expected pair.
  auto bounds = [&](const exp_ptr &e) {
    auto r = std::dynamic_pointer_cast<CAllInterval>(e);
    EXPECT_TRUE(r) << (e ? e->getInfo() : "null");
    if (!r)
      return std::make_pair(double(NAN), double(NAN));
    return std::make_pair(value(r->Start.ptr()), value(r->Stop.ptr()));
  };
  using P = std::pair<double, double>;
  // Subtraction crosses the bounds: [1, 4] - [0, 2] runs from 1 - 2 = -1 to 4 - 0 = 4.
  // Multiplication takes the extremes of the four products: [1, 4] * [-2, 3] gives -2, 3, -8 and
  // 12, hence [-8, 12].
  struct SCase {
    SO::CBinaryOp *op;
    exp_ptr a, b;
    P want;
  };
  for (const SCase &c : std::vector<SCase>{
           // The growth of an indexed assignment: the index in [1, 3] or the old extent 3.
           {SO::Max, iv(1, 3), num(3), P{3, 3}},
           {SO::Min, num(2), iv(1, 3), P{1, 2}},
           {SO::Add, iv(1, 3), iv(10, 20), P{11, 23}},
           {SO::Sub, iv(1, 4), iv(0, 2), P{-1, 4}},
           {SO::Mul, iv(1, 4), iv(-2, 3), P{-8, 12}},
       })
    EXPECT_EQ(bounds(propagate(makeop_scalar_binary_noopt(CPos(), c.op, c.a, c.b))), c.want)
        << c.op->Name;

  // Intervals that cannot meet are not equal; overlapping ones are undecided.
  auto ne = makeop_scalar_binary_noopt(CPos(), SO::Equal, iv(1, 2), iv(5, 6));
  ne->getDT() = B;
  EXPECT_EQ(value(propagate(ne)), 0);
  auto maybe = makeop_scalar_binary_noopt(CPos(), SO::Equal, iv(1, 5), iv(5, 6));
  // Both intervals contain 5, so the comparison may be true or false and the node stays.
  EXPECT_EQ(propagate(maybe), maybe);
}
