/*
 * Checks the scalar operators first as a table of literal properties, then through the functions
 * they carry for data types, value ranges and constant folding. In the two table tests each row
 * must match an operator's fields, so a changed property has to be changed in its row as well. The
 * later tests build operands with the small helpers at the top, call members such as CalcDataType,
 * CalcValRange or FuncDouble, and compare with worked results. Two tests also run the expressions
 * in Octave or Scilab when these are installed, and skip otherwise. The last test reads the
 * build's compile commands, because the interval and NaN results depend on floating-point compiler
 * flags.
 */
#include "CodeGen/Ops/ScalarOperators.h"

#include "CodeGen/IR/MatrixASTExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <typeinfo>

namespace {

using namespace ScalarOperators;
using DT = CDataType;
using MatrixAST::ELanguage;

const double kInf = std::numeric_limits<double>::infinity();
// Serves both as an operand and as a mark for "no value", for instance no modulo in vr(). As NaN
// is unequal to itself, such marks are tested with std::isnan and not with ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const ELanguage Matlab = MatrixAST::Language_Matlab;
const ELanguage Scilab = MatrixAST::Language_Scilab;
const ELanguage LangC = MatrixAST::Language_C;
const ELanguage LangUnknown = MatrixAST::Language_Unknown;

// The default frac of -1 goes with the types that are not fixed point; fix() is the one helper
// that passes a fraction, 8 of its 16 bits.
DT make(uint32_t kind, int bits, bool uns = false, bool cplx = false, int frac = -1) {
  return DT().set(kind, bits, uns, cplx, frac);
}
DT dbl() { return make(DT::DataType_Float, 64); }
DT sgl() { return make(DT::DataType_Float, 32); }
DT i8() { return make(DT::DataType_Int, 8); }
DT i16() { return make(DT::DataType_Int, 16); }
DT i32() { return make(DT::DataType_Int, 32); }
DT i64() { return make(DT::DataType_Int, 64); }
DT boolean() { return make(DT::DataType_Bool, 0); }
DT fix() { return make(DT::DataType_Fixed, 16, false, false, 8); }

// The constant is a double whatever types a test passes beside it, so whether an element rule
// treats the operation as integer depends on the DT arguments alone.
std::shared_ptr<MatrixAST::CConstantReal> cst(double v) {
  return MatrixAST::make_node<MatrixAST::CConstantDouble>(MatrixAST::CPos(), v);
}

// Leaving out mod gives a range without a known step. A lower bound above the upper one, as in
// vr(1, 0), is how the tests get an empty range.
CValRange vr(double lo, double up, double mod = kNaN) {
  CValRange r;
  r.setInterval(lo, up);
  r.setModulo(mod);
  return r;
}

// ---- The table ----

struct SUnaryRow {
  // Held as the base class, so that the dynamic_cast in the test proves the object really is a
  // unary operator.
  const COp *Op;
  const char *Name, *Syntax;
  int Complexity;
  // A reference can be stored here because type_info objects live until the program ends. The
  // comparison is on the exact dynamic type, so an operator moved to a derived class fails its
  // row.
  const std::type_info &Class;
  // These flags tell whether the function member is set at all, not what it returns.
  bool Double, Int, Complex, Interval, Modulo;
};

TEST(ScalarOperatorTable, UnaryOperators) {
  const SUnaryRow rows[] = {
      {Negate, "neg", "-", 1, typeid(CUnaryOp), 1, 1, 1, 1, 1},
      {Identical, "identical", " ", 0, typeid(CUnaryOp), 1, 1, 1, 1, 1},
      {Floor, "floor", "floor$out_floatsuffix", 5, typeid(CUnaryOp), 1, 1, 0, 1, 1},
      {Ceil, "ceil", "ceil$out_floatsuffix", 5, typeid(CUnaryOp), 1, 1, 0, 1, 1},
      {Round, "round", "round$out_floatsuffix", 5, typeid(CUnaryOp), 1, 1, 0, 1, 1},
      {Trunc, "trunc", "trunc$out_floatsuffix", 5, typeid(CUnaryOp), 1, 1, 0, 1, 1},
      {Sqrt, "sqrt", "sqrt$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {Abs, "abs", "", 1, typeid(CUnaryOp), 1, 0, 0, 1, 1},
      {Log, "log", "log$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 0, 0},
      {Log10, "log10", "log10$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 0, 0},
      {Log2, "log2", "log2$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 0, 0, 0},
      {Exp, "exp", "exp$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {Signum, "signum", "", 5, typeid(CUnaryOp), 1, 0, 0, 0, 0},
      {IsInf, "isinf", "isinf", 5, typeid(CUnaryOp_Classify), 1, 0, 0, 0, 0},
      {IsNan, "isnan", "isnan", 5, typeid(CUnaryOp_Classify), 1, 0, 0, 0, 0},
      {IsFinite, "isfinite", "isfinite", 5, typeid(CUnaryOp_Classify), 1, 0, 0, 0, 0},
      {LogicalNot, "logical_not", "!", 1, typeid(CUnaryOp), 1, 1, 0, 0, 0},
      {BitNeg, "bitneg", "~", 1, typeid(CUnaryOp), 0, 1, 0, 0, 0},
      {Conj, "conj", " ", 1, typeid(CUnaryOp), 1, 1, 1, 1, 1},
      {ComplexSwap, "complexswap", " ", 1, typeid(CUnaryOp), 0, 0, 1, 1, 1},
      {Real, "real", "", 0, typeid(CUnaryOp_RealImag), 0, 0, 1, 1, 1},
      {Imag, "imag", "", 0, typeid(CUnaryOp_RealImag), 0, 0, 1, 1, 1},
      {ComplexReal, "complexreal", "", 0, typeid(CUnaryOp_ComplexReal), 0, 0, 0, 1, 1},
      {ComplexImag, "compleximag", "", 0, typeid(CUnaryOp_ComplexImag), 0, 0, 0, 1, 1},
      {Sin, "sin", "sin$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {Cos, "cos", "cos$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {Tan, "tan", "tan$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {ASin, "asin", "asin$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {ACos, "acos", "acos$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {ATan, "atan", "atan$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {SinH, "sinh", "sinh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {CosH, "cosh", "cosh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {TanH, "tanh", "tanh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 1, 0},
      {ASinH, "asinh", "asinh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 0, 0},
      {ACosH, "acosh", "acosh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 0, 0},
      {ATanH, "atanh", "atanh$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 1, 0, 0},
      {ErF, "erf", "erf$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 0, 0, 0},
      {ErFC, "erfc", "erfc$out_floatsuffix", 10, typeid(CUnaryOp), 1, 0, 0, 0, 0},
      {TypeCast, "typecast", " ", 1, typeid(CUnaryOp_TypeCast), 1, 1, 0, 1, 0},
  };
  // A row deleted by mistake would otherwise just reduce what is tested. Adding an operator means
  // adding its row and raising this count.
  EXPECT_EQ(std::size(rows), 39u);
  std::set<const COp *> seen;
  for (const SUnaryRow &r : rows) {
    ASSERT_NE(r.Op, nullptr) << r.Name;
    // Insertion fails when the same object is listed twice, for example after copying a row
    // without changing its operator.
    EXPECT_TRUE(seen.insert(r.Op).second) << r.Name;
    auto *u = dynamic_cast<const CUnaryOp *>(r.Op);
    ASSERT_NE(u, nullptr) << r.Name;
    EXPECT_EQ(u->Name, r.Name);
    EXPECT_EQ(u->CSyntax, r.Syntax) << r.Name;
    EXPECT_EQ(u->Complexity, r.Complexity) << r.Name;
    EXPECT_EQ(typeid(*u), r.Class) << r.Name;
    EXPECT_EQ(bool(u->FuncDouble), r.Double) << r.Name;
    EXPECT_EQ(bool(u->FuncInt), r.Int) << r.Name;
    EXPECT_EQ(bool(u->FuncComplex), r.Complex) << r.Name;
    EXPECT_EQ(bool(u->FuncInterval), r.Interval) << r.Name;
    EXPECT_EQ(bool(u->ValRangeModulo), r.Modulo) << r.Name;
    // A complex function alone does not count: Real has FuncComplex but neither FuncDouble nor
    // FuncInt, so canEval() must be false for it.
    EXPECT_EQ(u->canEval(), r.Double || r.Int) << r.Name;
    EXPECT_EQ(u->bCastFixedPointResult, u == Negate) << r.Name;
    // TypeCast has no rule to derive its result type, since the operand does not determine the
    // target. UnaryRules checks that asking it anyway throws.
    EXPECT_EQ(bool(u->DataTypeFunc), u != TypeCast) << r.Name;
  }
  // These members let the output select a part of the complex structure directly, which is why
  // Real needs no generated function in OutputBaseRules.
  EXPECT_EQ(Real->Member, "r");
  EXPECT_EQ(Imag->Member, "i");
}

struct SBinaryRow {
  const CBinaryOp *Op;
  const char *Name, *Syntax;
  int Complexity;
  const std::type_info &Class;
  bool Commutative, ShortCircuit;
  // Compared by address, so an operator must point at the shared RLE_ object itself; an equal copy
  // would fail.
  const CRightLeftElement *Neutral, *Zero;
  double ZeroValue; // NaN: not read
  bool Double, Int, Complex, Interval, Modulo;
};

TEST(ScalarOperatorTable, BinaryOperators) {
  // Used in the rows whose ZeroValue is skipped by the loop below.
  const double n = kNaN;
  const std::type_info &B = typeid(CBinaryOp);
  const SBinaryRow rows[] = {
      {Add, "add", "+", 1, B, 1, 0, &RLE_0, &RLE_None, n, 1, 0, 1, 1, 1},
      {Sub, "sub", "-", 1, B, 0, 0, &RLE_Right0, &RLE_None, n, 1, 0, 1, 1, 1},
      {Mul, "mul", "*", 1, B, 1, 0, &RLE_1, &RLE_0, 0.0, 1, 0, 1, 1, 1},
      {Pow, "pow", "pow$out_floatsuffix", 10, B, 0, 0, &RLE_Right1, &RLE_Right0, 1.0, 1, 0, 1, 1,
       0},
      {Equal, "equal", "==", 1, B, 1, 0, &RLE_None, &RLE_None, n, 1, 0, 1, 1, 0},
      {NotEqual, "not_equal", "!=", 1, B, 1, 0, &RLE_None, &RLE_None, n, 1, 0, 1, 1, 0},
      {Less, "less", "<", 1, B, 0, 0, &RLE_None, &RLE_None, n, 1, 0, 0, 1, 0},
      {LessEqual, "less_equal", "<=", 1, B, 0, 0, &RLE_None, &RLE_None, n, 1, 0, 0, 1, 0},
      {Greater, "greater", ">", 1, B, 0, 0, &RLE_None, &RLE_None, n, 1, 0, 0, 1, 0},
      {GreaterEqual, "greater_equal", ">=", 1, B, 0, 0, &RLE_None, &RLE_None, n, 1, 0, 0, 1, 0},
      {LogicalAndStrict, "logical_and_strict", "", 1, B, 1, 0, &RLE_Not0, &RLE_0, 0.0, 1, 0, 0, 0,
       0},
      {LogicalOrStrict, "logical_or_strict", "", 1, B, 1, 0, &RLE_0, &RLE_Not0, 1.0, 1, 0, 0, 0, 0},
      {LogicalAndSC, "logical_and_sc", "&&", 1, B, 1, 1, &RLE_Not0, &RLE_0, 0.0, 1, 0, 0, 0, 0},
      {LogicalOrSC, "logical_or_sc", "||", 1, B, 1, 1, &RLE_0, &RLE_Not0, 1.0, 1, 0, 0, 0, 0},
      {BitAnd, "bitand", "&", 1, B, 1, 0, &RLE_None, &RLE_0, 0.0, 0, 1, 0, 0, 0},
      {BitOr, "bitor", "|", 1, B, 1, 0, &RLE_0, &RLE_None, n, 0, 1, 0, 0, 0},
      {BitXor, "bitxor", "^", 1, B, 1, 0, &RLE_None, &RLE_None, n, 0, 1, 0, 0, 0},
      {BitRShift, "bitrshift", ">>", 1, B, 0, 0, &RLE_Right0, &RLE_Left0, 0.0, 0, 1, 0, 0, 0},
      {BitLShift, "bitlshift", "<<", 1, typeid(CBinaryOp_LShift), 0, 0, &RLE_Right0, &RLE_Left0,
       0.0, 0, 1, 0, 0, 0},
      {BitShift, "bitshift", "", 1, B, 0, 0, &RLE_Right0, &RLE_Left0, 0.0, 0, 0, 0, 0, 0},
      {BitGet, "bitget", "", 1, B, 0, 0, &RLE_None, &RLE_None, n, 0, 0, 0, 0, 0},
      {BitSet, "bitset", "", 1, B, 0, 0, &RLE_None, &RLE_None, n, 0, 0, 0, 0, 0},
      {BitClr, "bitclr", "", 1, B, 0, 0, &RLE_None, &RLE_None, n, 0, 0, 0, 0, 0},
      {Min, "min", "", 1, B, 1, 0, &RLE_None, &RLE_None, n, 1, 1, 0, 1, 1},
      {Max, "max", "", 1, B, 1, 0, &RLE_None, &RLE_None, n, 1, 1, 0, 1, 1},
      {DivTrunc, "divtrunc", "/", 3, B, 0, 0, &RLE_Right1, &RLE_Left0, 0.0, 1, 1, 1, 1, 1},
      {DivRound, "divround", "/", 3, typeid(CBinaryOp_DivRound), 0, 0, &RLE_Right1, &RLE_Left0, 0.0,
       1, 0, 1, 1, 1},
      {Rem, "rem", "fmod$out_floatsuffix", 3, typeid(CBinaryOp_Rem), 0, 0, &RLE_None, &RLE_None,
       0.0, 1, 1, 0, 1, 1},
      {CRem, "rem", "%", 3, typeid(CBinaryOp_CRem), 0, 0, &RLE_None, &RLE_None, 0.0, 1, 1, 0, 1, 1},
      {Mod, "mod", "", 3, typeid(CBinaryOp_Mod), 0, 0, &RLE_None, &RLE_None, n, 1, 1, 0, 0, 1},
      {Complex, "complex", "make_$out_stype", 0, typeid(CBinaryOp_Complex), 0, 0, &RLE_None,
       &RLE_None, n, 0, 0, 0, 0, 0},
      {ATan2, "atan2", "atan2$out_floatsuffix", 10, B, 0, 0, &RLE_None, &RLE_None, n, 1, 0, 0, 0,
       0},
  };
  // Guards against lost rows in the same way as the count in the unary test.
  EXPECT_EQ(std::size(rows), 32u);
  // Keyed by object and not by name, because Rem and CRem are different operators that are both
  // named "rem".
  std::set<const COp *> seen;
  for (const SBinaryRow &r : rows) {
    ASSERT_NE(r.Op, nullptr) << r.Name;
    EXPECT_TRUE(seen.insert(r.Op).second) << r.Name;
    EXPECT_EQ(r.Op->Name, r.Name);
    EXPECT_EQ(r.Op->CSyntax, r.Syntax) << r.Name;
    EXPECT_EQ(r.Op->Complexity, r.Complexity) << r.Name;
    EXPECT_EQ(typeid(*r.Op), r.Class) << r.Name;
    EXPECT_EQ(r.Op->isCommutative(), r.Commutative) << r.Name;
    EXPECT_EQ(r.Op->ShortCircuit, r.ShortCircuit ? EShortCircuit::Conditional : EShortCircuit::None)
        << r.Name;
    EXPECT_EQ(r.Op->NeutralElement, r.Neutral) << r.Name;
    EXPECT_EQ(r.Op->ZeroElement, r.Zero) << r.Name;
    // Rem and CRem show why this does not depend on the Zero column: they list RLE_None but still
    // have a ZeroValue of 0.0, which their integer remainder by 1 uses.
    if (!std::isnan(r.ZeroValue)) {
      EXPECT_EQ(r.Op->ZeroValue, r.ZeroValue) << r.Name;
    }
    EXPECT_EQ(bool(r.Op->FuncDouble), r.Double) << r.Name;
    EXPECT_EQ(bool(r.Op->FuncInt), r.Int) << r.Name;
    EXPECT_EQ(bool(r.Op->FuncComplex), r.Complex) << r.Name;
    EXPECT_EQ(bool(r.Op->FuncInterval), r.Interval) << r.Name;
    EXPECT_EQ(bool(r.Op->ValRangeModulo), r.Modulo) << r.Name;
    EXPECT_FALSE(r.Op->bCastFixedPointResult) << r.Name;
  }
  EXPECT_TRUE(Add->canEval());
  // One evaluation function is enough: BitAnd has only the integer one, while BitShift in the next
  // check has none.
  EXPECT_TRUE(BitAnd->canEval());
  EXPECT_FALSE(BitShift->canEval());
  // Complex numbers can be compared for equality but have no order, so Less offers no complex
  // evaluation and Equal does.
  EXPECT_FALSE(Less->canEvalComplex());
  EXPECT_TRUE(Equal->canEvalComplex());
}

TEST(ScalarOperatorTable, ElementDescriptors) {
  // The first argument of isElement is the operand's side, 0 for left and 1 for right. Negative
  // zero has to count as zero, which a comparison by value gives and one by bits would not.
  EXPECT_FALSE(RLE_Right0.isElement(0, 0.0));
  EXPECT_TRUE(RLE_Right0.isElement(1, 0.0));
  EXPECT_TRUE(RLE_Right0.isElement(1, -0.0));
  EXPECT_FALSE(RLE_Left0.isElement(1, 0.0));
  EXPECT_TRUE(RLE_Left0.isElement(0, -0.0));
  for (size_t side : {0, 1}) {
    // NaN differs from 0 and therefore counts as true, as it does in C. It must match none of the
    // elements that stand for a definite number, or folding would replace a NaN operand.
    EXPECT_TRUE(RLE_Not0.isElement(side, kNaN));
    EXPECT_TRUE(RLE_Not0.isElement(side, -3));
    EXPECT_FALSE(RLE_Not0.isElement(side, 0.0));
    EXPECT_FALSE(RLE_0.isElement(side, kNaN));
    EXPECT_FALSE(RLE_1.isElement(side, kNaN));
    EXPECT_TRUE(RLE_1.isElement(side, 1.0));
    EXPECT_FALSE(RLE_None.isElement(side, 0.0));
  }
}

// With a neutral constant the result is the other operand; with a zero element the result is
// ZeroValue, whatever the other operand holds.
TEST(ScalarOperatorTable, NeutralAndZeroElements) {
  const DT I = i32(), D = dbl();
  // Logical or: any non-zero constant decides; and: 0 decides, others are neutral.
  for (const CBinaryOp *op : {LogicalOrStrict, LogicalOrSC}) {
    // Here the "zero" element of a logical or is true: 5 || x is 1 for each x, so ZeroValue is 1.
    EXPECT_TRUE(op->isZeroElement(0, cst(5), D, D));
    EXPECT_TRUE(op->isZeroElement(1, cst(kNaN), D, D));
    EXPECT_EQ(op->ZeroValue, 1.0);
    EXPECT_TRUE(op->isNeutralElement(1, cst(0), D, D));
  }
  for (const CBinaryOp *op : {LogicalAndStrict, LogicalAndSC}) {
    EXPECT_TRUE(op->isZeroElement(1, cst(0), D, D));
    EXPECT_TRUE(op->isNeutralElement(0, cst(2), D, D));
    EXPECT_EQ(op->ZeroValue, 0.0);
  }
  // Both rules hold on the right side only. x^1 is x and x^0 is 1, but 1^x is not x, and 0^x is
  // not constant because 0^0 is 1.
  EXPECT_TRUE(Pow->isNeutralElement(1, cst(1), D, D));
  EXPECT_TRUE(Pow->isZeroElement(1, cst(0), D, D));
  EXPECT_FALSE(Pow->isZeroElement(0, cst(0), D, D));
  EXPECT_FALSE(Pow->isNeutralElement(0, cst(1), D, D));

  // x*0 is 0 only for integers: NaN*0 and Inf*0 stay NaN with doubles.
  EXPECT_TRUE(Mul->isZeroElement(1, cst(0), I, I));
  // Bool and SizeT count as integers for this rule, since neither can hold NaN or infinity.
  EXPECT_TRUE(Mul->isZeroElement(0, cst(0), boolean(), make(DT::DataType_SizeT, 32, true)));
  EXPECT_FALSE(Mul->isZeroElement(1, cst(0), D, D));
  // One floating-point operand is enough to lose the rule, and so is one complex operand, as the
  // next check shows.
  EXPECT_FALSE(Mul->isZeroElement(1, cst(0), I, D));
  EXPECT_FALSE(Mul->isZeroElement(1, cst(0), make(DT::DataType_Int, 32, false, true), I));
  // 0 / x folds to 0 for integers only; with doubles 0 / 0 is NaN. It is a left element, as x / 0
  // is something else altogether.
  EXPECT_TRUE(DivTrunc->isZeroElement(0, cst(0), I, I));
  EXPECT_FALSE(DivTrunc->isZeroElement(0, cst(0), D, I));
  EXPECT_FALSE(DivRound->isZeroElement(0, cst(0), sgl(), I));
  // Neutral elements hold for every type.
  EXPECT_TRUE(Mul->isNeutralElement(0, cst(1), D, D));
  // The integer restriction of Mul is not applied here: bit operators convert double operands to
  // integers, so NaN never reaches the operation.
  EXPECT_TRUE(BitAnd->isZeroElement(1, cst(0), D, D));

  // Integer remainder by 1.
  for (const CBinaryOp *op : {static_cast<CBinaryOp *>(Rem), static_cast<CBinaryOp *>(CRem)}) {
    // x rem 1 is 0 for each integer x, but 2.5 rem 1 is 0.5, so a double dividend must not be
    // folded. The 1 has to be the divisor, as 1 rem x depends on x.
    EXPECT_TRUE(op->isZeroElement(1, cst(1), I, i8()));
    EXPECT_FALSE(op->isZeroElement(1, cst(1), D, I));
    EXPECT_FALSE(op->isZeroElement(0, cst(1), I, I));
    EXPECT_FALSE(op->isZeroElement(1, cst(2), I, I));
  }

  // The folded constant takes the type passed in, so that it can replace the expression without
  // changing its type.
  auto z = Mul->getZeroElement(MatrixAST::CPos(), I);
  EXPECT_EQ(z->getDouble(), 0.0);
  EXPECT_EQ(z->getDT(), I);
  EXPECT_EQ(Pow->getZeroElement(MatrixAST::CPos(), D)->getDouble(), 1.0);
}

TEST(ScalarOperatorTable, OutputBaseRules) {
  const DT D = dbl(), I = i32(), CD = make(DT::DataType_Float, 64, false, true);
  // The first argument is the result type, the list holds the operand types. A plain C operator is
  // enough for real doubles, while complex values are structures, for which C has no operators.
  EXPECT_FALSE(Add->RequireFuncGeneration(D, {D, D}));
  EXPECT_TRUE(Add->RequireFuncGeneration(CD, {CD, D}));
  // Mod has an empty CSyntax, so even plain doubles need a helper function.
  EXPECT_TRUE(Mod->RequireFuncGeneration(D, {D, D}));
  EXPECT_FALSE(TypeCast->RequireFuncGeneration(I, {D}));
  EXPECT_TRUE(TypeCast->RequireFuncGeneration(CD, {D}));
  EXPECT_FALSE(Real->RequireFuncGeneration(D, {CD}));
  // The C syntax of Rem is fmod, which works on floating point; integers therefore go to a helper.
  // CRem covers integers with % instead.
  EXPECT_TRUE(Rem->RequireFuncGeneration(I, {I, I}));
  // Complex: a helper call (no template: the missing template's error), never
  // fmod of the complex structure.
  EXPECT_TRUE(Rem->RequireFuncGeneration(CD, {CD, CD}));
  // C's integer / truncates, so a rounded integer quotient needs a helper. With a double result no
  // rounding takes place and / is enough.
  EXPECT_TRUE(DivRound->RequireFuncGeneration(I, {I, I}));
  EXPECT_FALSE(DivRound->RequireFuncGeneration(D, {D, I}));
  EXPECT_EQ(CRem->GetCSyntax(I, {I, I}), "%");
  EXPECT_EQ(CRem->GetCSyntax(D, {D, D}), "fmod$out_floatsuffix");
  EXPECT_EQ(Rem->GetCSyntax(I, {I, I}), "fmod$out_floatsuffix");
  EXPECT_EQ(Mod->GetFuncName(), "ZQV_mod_$type");
  EXPECT_EQ(Complex->GetFuncName(), "make_$out_stype");
  EXPECT_TRUE(Add->GenerateFunction_Dependencies(D, {D, D}).empty());
  // The result is counted along with the operands: a complex result and one complex operand make
  // 2.
  EXPECT_EQ(COp::countComplex(CD, {CD, D}), 2);
  EXPECT_EQ(COp::countComplex(D, {D, D}), 0);
  // One fixed-point operand is enough, even when the result is a double.
  EXPECT_TRUE(COp::isFixedPoint(D, {fix(), D}));
  EXPECT_FALSE(COp::isFixedPoint(D, {I, D}));
}

TEST(ScalarOperatorTableDeathTest, Failures) {
  // Each statement runs in a child process, and the pattern is matched against what that process
  // writes to stderr before it dies. The messages must therefore keep these texts.
  EXPECT_DEATH(CompareSwapDirection(Add), "not a comparison");
  EXPECT_DEATH(isCastRoundAssert(LangUnknown, CastRound_Default), "false");
  // The modes run from 0 to 3, so 4 is the first value outside the range.
  EXPECT_DEATH(isCastRound(Matlab, ECastRound(4)), "false");
  // A lower bound of -1 breaks the precondition that both intervals are non-negative; signed
  // dividends belong to interval_fmod.
  EXPECT_DEATH(interval_fmod_positive(valrangeinterval_t(-1.0, 2.0), valrangeinterval_t(3.0)),
               "a.lower\\(\\) >= 0 && b.lower\\(\\) >= 0");
}

TEST(ScalarOperatorTable, CompareSwapDirection) {
  // The result is the operator for exchanged operands, not the negated one: a < b equals b > a, so
  // Less gives Greater and not GreaterEqual.
  EXPECT_EQ(CompareSwapDirection(Less), Greater);
  EXPECT_EQ(CompareSwapDirection(Greater), Less);
  EXPECT_EQ(CompareSwapDirection(LessEqual), GreaterEqual);
  EXPECT_EQ(CompareSwapDirection(GreaterEqual), LessEqual);
  EXPECT_EQ(CompareSwapDirection(Equal), Equal);
  EXPECT_EQ(CompareSwapDirection(NotEqual), NotEqual);
}

// ---- Data types ----

struct SBinaryTypeCase {
  const CBinaryOp *Op;
  DT L, R;
  ELanguage Lang;
  // CalcDataType takes the operand types by reference and overwrites them with the types to
  // compute in. LeftAfter and RightAfter are those, Result is the type of the expression.
  DT Result, LeftAfter, RightAfter;
  // Whether the computed value needs a cast to reach Result.
  bool ResultCast;
};

TEST(ScalarOperatorTypes, BinaryRules) {
  const DT D = dbl(), I16 = i16(), B = boolean(), I64 = i64(), I32 = i32(), I8 = i8();
  const DT CD = make(DT::DataType_Float, 64, false, true);
  const SBinaryTypeCase cases[] = {
      // MATLAB computes in double and casts back; Scilab computes in int16.
      {Add, D, I16, Matlab, I16, D, D, true},
      {Add, D, I16, Scilab, I16, I16, I16, false},
      // Languages other than Scilab follow MATLAB's operand rule.
      {Add, D, I16, LangC, I16, D, D, true},
      {Add, D, I16, LangUnknown, I16, D, D, true},
      {Add, B, B, Matlab, D, D, D, false},
      {BitAnd, B, B, Matlab, B, B, B, true}, // bool & bool merges to int in C
      {BitAnd, D, D, Matlab, D, I64, I64, true},
      {BitShift, D, D, Matlab, D, I64, I32, true},
      {BitShift, I8, I16, Scilab, I8, I8, I16, true},
      {DivTrunc, D, I32, Matlab, I32, I32, I32, false},
      {Mul, CD, D, Matlab, CD, CD, D, false},
      {Mul, D, D, Matlab, D, D, D, false},
      {Less, D, I8, Matlab, B, D, D, false},
      {Less, D, I8, Scilab, B, I8, I8, false},
      {LogicalAndSC, D, I8, Matlab, B, B, B, false},
      {Complex, D, D, Matlab, CD, D, D, false},
      {Complex, I8, D, Scilab, make(DT::DataType_Int, 8, false, true), I8, I8, false},
  };
  for (const SBinaryTypeCase &c : cases) {
    // Working copies, as the call below changes them. The message further down uses c.L and c.R so
    // that it still shows the original operands.
    DT l = c.L, r = c.R;
    const DT res = c.Op->CalcDataType(MatrixAST::CPos(), l, r, c.Lang);
    const std::string what = c.Op->Name + " of " + c.L.formatShow(DT::ShowOpt_Debug) + ", " +
                             c.R.formatShow(DT::ShowOpt_Debug) + " lang " + std::to_string(c.Lang);
    EXPECT_EQ(res, c.Result) << what << " gives " << res.formatShow(DT::ShowOpt_Debug);
    EXPECT_EQ(l, c.LeftAfter) << what << " left " << l.formatShow(DT::ShowOpt_Debug);
    EXPECT_EQ(r, c.RightAfter) << what << " right " << r.formatShow(DT::ShowOpt_Debug);
    // The check takes the converted operand types. For double + int16 in MATLAB both are now
    // double and the result is int16, so a cast is needed; in Scilab both are int16 already.
    EXPECT_EQ(c.Op->DataTypeConv(MatrixAST::CPos(), res, {l, r}, ResultIndex), c.ResultCast)
        << what;
    // Index 0 asks about the left operand instead of the result; none of these operators requests
    // a cast there.
    EXPECT_FALSE(c.Op->DataTypeConv(MatrixAST::CPos(), res, {l, r}, 0)) << what;
  }
  // A fixed-point result is always cast.
  EXPECT_TRUE(DataTypeConv_Binary_Default(MatrixAST::CPos(), fix(), {fix(), fix()}, ResultIndex));
  EXPECT_FALSE(DataTypeConv_Binary_Default(MatrixAST::CPos(), D, {D, D}, ResultIndex));
  // Two double operands with an int8 result: the types differ, so the cast is required.
  EXPECT_TRUE(DataTypeConv_Binary_Default(MatrixAST::CPos(), I8, {D, D}, ResultIndex));
  // Incompatible operands: the merge's exception passes through.
  DT ch = make(DT::DataType_Char, -1), i = I32;
  EXPECT_THROW(Add->CalcDataType(MatrixAST::CPos(), ch, i, Matlab), exception_datatype);
}

TEST(ScalarOperatorTypes, CTypeFlagSpreads) {
  DT l = i32(), r = dbl();
  // Set on the left operand only. The flag has to reach the result and the right operand even
  // though the right one changes from double to integer on the way.
  l.CLanguage = true;
  const DT res = BitShift->CalcDataType(MatrixAST::CPos(), l, r, Matlab);
  EXPECT_TRUE(res.CLanguage);
  EXPECT_TRUE(l.CLanguage);
  EXPECT_TRUE(r.CLanguage);
  EXPECT_EQ(r.Type, DT::DataType_Int);
  // The unary path has to keep the flag too, although Sqrt replaces the int16 type by a
  // floating-point one in both the operand and the result.
  DT u = make(DT::DataType_Int, 16);
  u.CLanguage = true;
  const DT s = Sqrt->CalcDataType(MatrixAST::CPos(), u);
  EXPECT_TRUE(s.CLanguage && u.CLanguage);
  EXPECT_EQ(s.Type, DT::DataType_Float);
}

TEST(ScalarOperatorTypes, UnaryRules) {
  const DT CD = make(DT::DataType_Float, 64, false, true);
  struct SCase {
    const CUnaryOp *Op;
    // After is the operand type once the call has adjusted it, which is the type the operator
    // computes in.
    DT In, Result, After;
  };
  // Result and operand type can move apart. Sqrt turns an int32 operand into double, Abs keeps a
  // complex operand but gives a real result, and BitNeg of a double computes in int64 and still
  // yields a double.
  const SCase cases[] = {
      {Sqrt, i32(), dbl(), dbl()},
      {Sqrt, sgl(), sgl(), sgl()},
      {Sqrt, make(DT::DataType_Int, 32, false, true), CD, CD},
      {Sqrt, fix(), fix(), fix()},
      {Abs, CD, dbl(), CD},
      {Real, CD, dbl(), CD},
      {Imag, CD, dbl(), CD},
      {ComplexReal, dbl(), CD, dbl()},
      {ComplexSwap, dbl(), CD, CD},
      {IsNan, i8(), boolean(), i8()},
      {BitNeg, dbl(), dbl(), i64()},
      {BitNeg, i8(), i8(), i8()},
      {Negate, i16(), i16(), i16()},
  };
  for (const SCase &c : cases) {
    DT in = c.In;
    EXPECT_EQ(c.Op->CalcDataType(MatrixAST::CPos(), in), c.Result) << c.Op->Name;
    EXPECT_EQ(in, c.After) << c.Op->Name;
  }
  DT any = dbl();
  // The type function of TypeCast is an empty std::function, and calling one of those throws
  // bad_function_call.
  EXPECT_THROW(TypeCast->CalcDataType(MatrixAST::CPos(), any), std::bad_function_call);
  EXPECT_TRUE(TypeCast->DataTypeConv(MatrixAST::CPos(), i8(), {dbl()}, ResultIndex));
  // No cast is requested for a complex result, as OutputBaseRules expects a generated function to
  // build it.
  EXPECT_FALSE(TypeCast->DataTypeConv(MatrixAST::CPos(), CD, {dbl()}, ResultIndex));
  EXPECT_FALSE(TypeCast->DataTypeConv(MatrixAST::CPos(), i8(), {dbl()}, 0));
}

TEST(ScalarOperatorTypes, CastRounding) {
  // An empty optional means that the language leaves the mode undecided; it must stay distinct
  // from false, which means truncation.
  auto text = [](std::optional<bool> r) { return r ? (*r ? "round" : "trunc") : "none"; };
  struct SCase {
    ELanguage Lang;
    // Indexed by the numeric value of ECastRound, so reordering that enum would shift the columns.
    const char *Modes[4];
  };
  const SCase cases[] = {
      {Matlab, {"round", "trunc", "round", "trunc"}},
      {Scilab, {"trunc", "trunc", "round", "trunc"}},
      {LangC, {"none", "trunc", "round", "trunc"}},
      {LangUnknown, {"none", "trunc", "round", "trunc"}},
  };
  for (const SCase &c : cases)
    for (int m = 0; m < 4; ++m) {
      EXPECT_STREQ(text(isCastRound(c.Lang, ECastRound(m))), c.Modes[m])
          << "lang " << c.Lang << " mode " << m;
      // The asserting variant may only be called where a decision exists: LangUnknown with the
      // default mode aborts, as the death test shows.
      if (std::string(c.Modes[m]) != "none") {
        EXPECT_EQ(isCastRoundAssert(c.Lang, ECastRound(m)), std::string(c.Modes[m]) == "round");
      }
    }
}

// ---- Value ranges ----

std::string fmt(const valrangeinterval_t &i) {
  // Has to come before the bounds are read, because an empty interval has no meaningful ones.
  if (boost::numeric::empty(i))
    return "[]";
  std::ostringstream os;
  os << "[" << i.lower() + 0.0 << "," << i.upper() + 0.0 << "]"; // -0 prints as 0
  return os.str();
}

valrangeinterval_t iv(double lo, double up) { return valrangeinterval_t(lo, up); }

TEST(ScalarOperatorRanges, IntervalFunctions) {
  const valrangeinterval_t p = interval_power(iv(2, 3), iv(0.5, 0.5));
  // The bounds are irrational and get rounded outwards, so they must lie strictly outside the
  // nearest doubles. The two checks after these make sure that the enclosure is still tight.
  EXPECT_LT(p.lower(), std::sqrt(2.0));
  EXPECT_GT(p.upper(), std::sqrt(3.0));
  EXPECT_GT(p.lower(), 1.414);
  EXPECT_LT(p.upper(), 1.7321);
  EXPECT_EQ(fmt(interval_power(iv(2, 3), iv(2, 2))), "[4,9]");
  // A negative base has no real square root, so the part below 0 is dropped: [-1,4] is treated
  // like [0,4] and gives about [0,2].
  const valrangeinterval_t q = interval_power(iv(-1, 4), iv(0.5, 0.5));
  EXPECT_EQ(q.lower(), 0);
  EXPECT_GE(q.upper(), 2);
  EXPECT_LT(q.upper(), 2.0000001);
  // An exponent that is not a single point is not analysed, and the full range is returned.
  EXPECT_EQ(fmt(interval_power(iv(2, 3), iv(1, 2))), "[-inf,inf]");
  // 2^1e12 overflows. The upper bound may become infinite, while the lower one only has to stay
  // very large.
  const valrangeinterval_t huge = interval_power(iv(2, 3), iv(1e12, 1e12));
  EXPECT_GE(huge.lower(), 1e308);
  EXPECT_EQ(huge.upper(), kInf);

  // fmod keeps the sign of the dividend, so a dividend with both signs reaches towards -3 and 3.
  // The closed bounds include the divisor itself, which is wider than needed but correct.
  EXPECT_EQ(fmt(interval_fmod(iv(-7, 5), iv(3, 3))), "[-3,3]");
  // The divisor's sign has no influence: 4 and 5 leave 1 and 2 for -3 just as for 3. All quotients
  // truncate to the same number here, hence the exact bounds.
  EXPECT_EQ(fmt(interval_fmod(iv(4, 5), iv(-3, -3))), "[1,2]");
  // A dividend smaller than the divisor passes through unchanged.
  EXPECT_EQ(fmt(interval_fmod(iv(0, 2), iv(3, 3))), "[0,2]");
  EXPECT_EQ(fmt(interval_fmod(iv(-5, -4), iv(3, 3))), "[-2,-1]");
  EXPECT_EQ(fmt(interval_fmod(valrangeinterval_t::empty(), iv(3, 3))), "[]");

  // A comparison gives [1,1] when it holds for all values, [0,0] when it holds for none and [0,1]
  // when the intervals leave it open.
  EXPECT_EQ(fmt(interval_less()(iv(0, 1), iv(2, 3))), "[1,1]");
  EXPECT_EQ(fmt(interval_less()(iv(0, 2), iv(1, 3))), "[0,1]");
  EXPECT_EQ(fmt(interval_less()(iv(3, 4), iv(1, 2))), "[0,0]");
  // Touching at 2 is enough for <=, while [1,2] >= [2,3] two lines below stays open because it
  // holds for the pair 2 and 2 only.
  EXPECT_EQ(fmt(interval_less_equal()(iv(0, 2), iv(2, 3))), "[1,1]");
  EXPECT_EQ(fmt(interval_greater()(iv(3, 4), iv(1, 2))), "[1,1]");
  EXPECT_EQ(fmt(interval_greater_equal()(iv(1, 2), iv(2, 3))), "[0,1]");
  // Certain equality needs two equal points. Two equal but wider intervals could still hold
  // different values.
  EXPECT_EQ(fmt(interval_equal_to()(iv(2, 2), iv(2, 2))), "[1,1]");
  EXPECT_EQ(fmt(interval_equal_to()(iv(0, 2), iv(1, 3))), "[0,1]");
  EXPECT_EQ(fmt(interval_equal_to()(iv(0, 1), iv(2, 3))), "[0,0]");
  EXPECT_EQ(fmt(interval_not_equal_to()(iv(0, 1), iv(2, 3))), "[1,1]");
  EXPECT_EQ(fmt(interval_not_equal_to()(iv(2, 2), iv(2, 2))), "[0,0]");
  EXPECT_EQ(fmt(interval_not_equal_to()(iv(0, 2), iv(1, 3))), "[0,1]");
}

TEST(ScalarOperatorRanges, OperatorRanges) {
  const DT I32 = i32(), D = dbl();
  // The truncating division takes floor below and truncation above.
  EXPECT_EQ(DivTrunc->CalcValRange(vr(5, 7), vr(2, 2), I32, Matlab).format(), "[2,3], mod 1 = 0");
  // For negative quotients the lower bound is wider than truncation needs: -3.5 goes down to -4,
  // and -2.5 is truncated to -2.
  EXPECT_EQ(DivTrunc->CalcValRange(vr(-7, -5), vr(2, 2), I32, Matlab).format(),
            "[-4,-2], mod 1 = 0");
  // An identity with int32 result over [-2.5, 7.5], per language.
  const CValRange wide = vr(-2.5, 7.5);
  // -2.5 leads to -3 in each language, by rounding away from zero or by floor. The upper bound
  // tells them apart: 7.5 rounds to 8 in MATLAB and is truncated to 7 in Scilab and C. The unknown
  // language takes the larger bound.
  EXPECT_EQ(Identical->CalcValRange(wide, I32, D, Matlab).format(), "[-3,8], mod 1 = 0");
  EXPECT_EQ(Identical->CalcValRange(wide, I32, D, Scilab).format(), "[-3,7], mod 1 = 0");
  EXPECT_EQ(Identical->CalcValRange(wide, I32, D, LangC).format(), "[-3,7], mod 1 = 0");
  EXPECT_EQ(Identical->CalcValRange(wide, I32, D, LangUnknown).format(), "[-3,8], mod 1 = 0");
  EXPECT_EQ(Identical->CalcValRange(vr(-3.5, -2.5), I32, D, Scilab).format(), "[-4,-2], mod 1 = 0");
  // Doubles keep their bounds and their modulo.
  EXPECT_EQ(Identical->CalcValRange(vr(-2.5, 7.5, 0.5), D, D, Matlab).format(),
            "[-2.5,7.5], mod 0.5 = 0");
  // Bool results have modulo 1, integers a whole modulo.
  EXPECT_EQ(Less->CalcValRange(vr(0, 1), vr(2, 3), boolean(), Matlab).format(), "[1,1], mod 1 = 0");
  // A step of 0.5 cannot survive in an int32, so the modulo is raised to 1.
  EXPECT_EQ(Add->CalcValRange(vr(0, 1, 0.5), vr(0, 1, 0.5), I32, Matlab).format(),
            "[0,2], mod 1 = 0");
  // Multiples of 2 plus multiples of 6 are multiples of their greatest common divisor, 2.
  EXPECT_EQ(Add->CalcValRange(vr(0, 4, 2), vr(0, 6, 6), D, Matlab).format(), "[0,10], mod 2 = 0");
  // Empty operands give the full range, never an exception.
  CValRange empty = vr(1, 0);
  EXPECT_EQ(Sqrt->CalcValRange(empty, D, D, Matlab).format(), "[-inf,inf]");
  // The bounds are lost, but the result of Floor is still whole, so modulo 1 stays.
  EXPECT_EQ(Floor->CalcValRange(empty, D, D, Matlab).format(), "[-inf,inf], mod 1 = 0");
  EXPECT_EQ(Add->CalcValRange(empty, vr(1, 2), D, Matlab).format(), "[-inf,inf]");
  EXPECT_EQ(Less->CalcValRange(empty, empty, boolean(), Matlab).format(), "[-inf,inf], mod 1 = 0");
  // Complex values have no range.
  const DT CD = make(DT::DataType_Float, 64, false, true);
  EXPECT_EQ(Negate->CalcValRange(vr(1, 2), CD, CD, Matlab).format(), "[-inf,inf]");
  EXPECT_EQ(Add->CalcValRange(vr(1, 2), vr(1, 2), CD, Matlab).format(), "[-inf,inf]");
  EXPECT_EQ(Floor->CalcValRange(vr(0.5, 2.5, 0.5), D, D, Matlab).format(), "[0,2], mod 1 = 0");

  // Repetition sums the same range n times: five values from [1,2] lie in [5,10].
  EXPECT_EQ(Add->CalcValRangeRepeat(vr(1, 2), 5, D, Matlab).format(), "[5,10]");
  // No repetition leaves nothing to derive a range from, so the full range is returned.
  EXPECT_EQ(Add->CalcValRangeRepeat(vr(1, 2), 0, D, Matlab).format(), "[-inf,inf]");
  CValRange one = vr(1, 2);
  // A single repetition must pass on the operand's Computed flag.
  one.Computed = true;
  EXPECT_TRUE(Add->CalcValRangeRepeat(one, 1, D, Matlab).Computed);
  // 2 multiplied four times is 16, and the modulo grows in the same way, from 2 to 2^4.
  EXPECT_EQ(Mul->CalcValRangeRepeat(vr(2, 2, 2), 4, D, Matlab).format(), "[16,16], mod 16 = 0");
}

TEST(ScalarOperatorRanges, ModuloRules) {
  const DT I32 = i32(), D = dbl();
  // Division by a negative point gives a positive modulo, by 0 none.
  EXPECT_EQ(ValRangeModulo_Div(vr(0, 12, 6), vr(-2, -2), D), 3);
  EXPECT_TRUE(std::isnan(ValRangeModulo_Div(vr(0, 12, 6), vr(0, 0), D)));
  // A divisor that is not a single point gives no common step.
  EXPECT_TRUE(std::isnan(ValRangeModulo_Div(vr(0, 12, 6), vr(1, 2), D)));
  // The upper bound is 0 / -2, a negative zero, and format() prints its sign, unlike fmt() above.
  EXPECT_EQ(DivRound->CalcValRange(vr(0, 12, 6), vr(-2, -2), D, Matlab).format(),
            "[-6,-0], mod 3 = 0");
  // 6k / 12 moves in steps of 0.5, which an int32 result raises to 1. As an int32 is whole anyway,
  // the next check gets 1 without a modulo on the dividend.
  EXPECT_EQ(ValRangeModulo_DivTrunc(vr(0, 12, 6), vr(12, 12), I32), 1);
  EXPECT_EQ(ValRangeModulo_DivTrunc(vr(0, 12), vr(12, 12), I32), 1);
  EXPECT_TRUE(std::isnan(ValRangeModulo_DivTrunc(vr(0, 12), vr(12, 12), D)));
  // With a double result the step of 0.5 is kept, and without a known step of the dividend there
  // is none.
  EXPECT_EQ(ValRangeModulo_DivTrunc(vr(0, 12, 6), vr(12, 12), D), 0.5);
  EXPECT_EQ(ValRangeModulo_Round(vr(0, 1, 0.5)), 1);
  EXPECT_EQ(ValRangeModulo_Round(vr(0, 1)), 1);
  // Multiples of 4 are whole already, so rounding keeps the larger step; 0.5 above becomes 1.
  EXPECT_EQ(ValRangeModulo_Round(vr(0, 1, 4)), 4);
  // 2a * 3b is 6ab, whereas a sum, checked next, only keeps the common divisor of 4 and 6.
  EXPECT_EQ(ValRangeModulo_Mul(vr(0, 1, 2), vr(0, 1, 3), D), 6);
  EXPECT_EQ(ValRangeModulo_AddSub(vr(0, 1, 4), vr(0, 1, 6), D), 2);
  EXPECT_TRUE(std::isnan(ValRangeModulo_Mod(vr(0, 1, 4), vr(0, 1), D)));
}

// Multiples of a decimal fraction are not exact in floating point (29 / 100
// * 100 is 28.999999999999996), so a rule over such a modulo never gives a
// whole or binary step; binary fractions stay exact.
TEST(ScalarOperatorRanges, ApproximateModulo) {
  const DT D = dbl();
  // Multiplying the steps 0.01 and 100 would suggest 1, a promise of whole numbers that the
  // computed values break, so the rule must give none. 0.01 * 3 may stay 0.03, which promises
  // nothing exact, and 0.5 * 2 may become 1 because halves are exact in binary.
  struct Case {
    const char *Name;
    double Got, Want; // NaN: no modulo
  } cases[] = {
      {"k / 100 is a fraction", ValRangeModulo_Div(vr(0, 30, 1), vr(100, 100), D), 0.01},
      {"(k / 100) * 100", ValRangeModulo_Mul(vr(0, 1, 0.01), vr(100, 100, 100), D), kNaN},
      {"(k / 100) * 50", ValRangeModulo_Mul(vr(0, 1, 0.01), vr(50, 50, 50), D), kNaN},
      {"(k / 100) * 3", ValRangeModulo_Mul(vr(0, 1, 0.01), vr(3, 3, 3), D), 0.03},
      {"(k / 100) / 0.01", ValRangeModulo_Div(vr(0, 1, 0.01), vr(0.01, 0.01), D), kNaN},
      {"30 k / 0.3", ValRangeModulo_Div(vr(0, 30, 30), vr(0.3, 0.3), D), kNaN},
      {"3 - 0.3", ValRangeModulo_AddSub(vr(3, 3, 3), vr(0.3, 0.3, 0.3), D), 0.3},
      {"(k / 2) * 2", ValRangeModulo_Mul(vr(0, 1, 0.5), vr(2, 2, 2), D), 1},
      {"0.75 k / 0.25", ValRangeModulo_Div(vr(0, 1, 0.75), vr(0.25, 0.25), D), 3},
      {"eps k * 2^52", ValRangeModulo_Mul(vr(0, 1, 0x1p-53), vr(0, 1, 0x1p52), D), 0.5},
  };
  for (const Case &c : cases) {
    // NaN needs its own branch, as it never compares equal. The other values are compared with a
    // tolerance of a few units in the last place, since steps like 0.03 have no exact binary form.
    if (std::isnan(c.Want))
      EXPECT_TRUE(std::isnan(c.Got)) << c.Name << ": " << c.Got;
    else
      EXPECT_DOUBLE_EQ(c.Got, c.Want) << c.Name;
  }
  // The kernel the rules protect: round(k / 100 * 100) keeps its round.
  CValRange cents = DivRound->CalcValRange(vr(27, 30, 1), vr(100, 100, 100), D, Matlab);
  CValRange back = Mul->CalcValRange(cents, vr(100, 100, 100), D, Matlab);
  // If the product counted as a multiple of 1, a following round could be dropped as redundant,
  // and a cast that truncates would then turn 28.999999999999996 into 28.
  EXPECT_FALSE(back.isDividable(1.0)) << back.format();
}

// ---- Numeric semantics ----

TEST(ScalarOperatorNumerics, Helpers) {
  // The result takes the divisor's sign: -5 - floor(-5/3) * 3 is -5 + 6 = 1. A divisor of 0
  // returns the dividend.
  EXPECT_EQ(matlabmod(-5, 3), 1);
  EXPECT_EQ(matlabmod(5, -3), -1);
  EXPECT_EQ(matlabmod(5, 0), 5);
  // An infinite divisor: the generated helper's fmod rule, not 0 * inf.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(matlabmod(5, inf), 5);
  // fmod gives -5, whose sign differs from the divisor's, so the divisor is added: -5 + inf is
  // inf. With equal signs, as in the check before, the dividend stays.
  EXPECT_EQ(matlabmod(-5, inf), inf);
  EXPECT_EQ(matlabmod(5, -inf), -inf);
  EXPECT_EQ(matlabmod(-5, -inf), -5);
  EXPECT_EQ(matlabmod(0, inf), 0);
  EXPECT_TRUE(std::isnan(matlabmod(inf, inf)));
  EXPECT_EQ(matlabimod(-5, 3), 1);
  EXPECT_EQ(matlabimod(5, -3), -1);
  EXPECT_EQ(matlabimod(5, 0), 5);
  // An exact multiple leaves 0, and the divisor must not be added then although the signs of the
  // operands differ.
  EXPECT_EQ(matlabimod(6, -3), 0);
  EXPECT_EQ(matlabirem(-5, 3), -2);
  // Zero divisors differ between the helpers: matlabirem gives 0, matlabimod gives the dividend,
  // and myimod and myintdiv throw.
  EXPECT_EQ(matlabirem(5, 0), 0);
  EXPECT_EQ(myimod(-5, 3), -2);
  EXPECT_EQ(myintdiv(-7, 2), -3);
  EXPECT_EQ(myintdiv(7, 2), 3);
  EXPECT_THROW(myintdiv(1, 0), std::overflow_error);
  EXPECT_THROW(myimod(1, 0), std::overflow_error);

  EXPECT_EQ(myround(2.5), 3);
  EXPECT_EQ(myround(-2.5), -3);
  const double r = myround(-0.3);
  EXPECT_EQ(r, 0);
  // The comparison before this cannot tell -0 from 0, so the sign bit is checked separately:
  // myround gives a positive zero here, while myceil(-0.5) below keeps the negative one.
  EXPECT_FALSE(std::signbit(r));
  EXPECT_TRUE(std::isnan(myround(kNaN)));
  EXPECT_EQ(myround(kInf), kInf);
  // This is 2^52 + 1, where neighbouring doubles are 1 apart. Rounding by adding 0.5 and taking
  // the floor would hit a tie and return 4503599627370498.
  EXPECT_EQ(myround(4503599627370497.0), 4503599627370497.0);
  EXPECT_TRUE(std::signbit(myceil(-0.5)));
  EXPECT_EQ(myfloor(-kInf), -kInf);
  EXPECT_EQ(mytrunc(-2.7), -2);
  EXPECT_EQ(mysignum(-3), -1);
  EXPECT_EQ(mysignum(2), 1);
  EXPECT_TRUE(std::signbit(mysignum(-0.0)));
  EXPECT_TRUE(std::isnan(mysignum(kNaN)));
  // The result is exactly 1, also for negative infinity.
  EXPECT_EQ(myisinf(-kInf), 1);
  EXPECT_EQ(myisinf(kNaN), 0);
  EXPECT_EQ(myisfinite(kNaN), 0);
  EXPECT_EQ(myisfinite(1e308), 1);
  EXPECT_EQ(myisnan(kNaN), 1);
  // 2^29 must give exactly 29; a quotient of two natural logarithms can miss it in the last place.
  EXPECT_EQ(mylog2(536870912.0), 29);

  // min and max ignore a NaN operand, in either place.
  EXPECT_EQ(mymin(1.0, kNaN), 1);
  EXPECT_EQ(mymin(kNaN, 1.0), 1);
  EXPECT_EQ(mymax(kNaN, 2.0), 2);
  EXPECT_EQ(mymax(2.0, kNaN), 2);
  EXPECT_TRUE(std::isnan(mymin(kNaN, kNaN)));
  EXPECT_EQ(mymin(int64_t(-3), int64_t(2)), -3);
  EXPECT_EQ(Min->FuncDouble(1, kNaN), 1);
}

// Folding arithmetic never runs into undefined behaviour; checked under UBSan.
TEST(ScalarOperatorNumerics, NoUndefinedBehaviour) {
  const int64_t lo = std::numeric_limits<int64_t>::min();
  // -2^63 / -1 is 2^63, one more than int64_t can hold, so the quotient saturates. The remainder
  // is 0, but computing it with a plain % would be undefined for the same reason.
  EXPECT_EQ(myintdiv(lo, -1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(matlabirem(lo, -1), 0);
  EXPECT_EQ(matlabimod(lo, -1), 0);
  EXPECT_EQ(myimod(lo, -1), 0);
  EXPECT_EQ(Rem->FuncInt(lo, -1), 0);
  EXPECT_EQ(CRem->FuncInt(lo, -1), 0);
  EXPECT_EQ(Mod->FuncInt(lo, -1), 0);
  EXPECT_EQ(DivTrunc->FuncInt(lo, -1), std::numeric_limits<int64_t>::max());

  // The bit moves into the sign position, which gives the smallest int64_t.
  EXPECT_EQ(shift_left(1, 63), lo);
  EXPECT_EQ(shift_left(-1, 1), -2);
  EXPECT_EQ(shift_right(-8, 1), -4);
  // Right shifts fill with the sign bit, so only ones remain, which is -1.
  EXPECT_EQ(shift_right(lo, 63), -1);
  EXPECT_EQ(shift_right(8, 3), 1);
  // Valid counts for 64-bit values are 0 to 63. These lie just outside on both sides and far away,
  // and each must throw, as C++ leaves such shifts undefined.
  for (int64_t n : {int64_t(-1), int64_t(64), int64_t(1000), lo}) {
    EXPECT_THROW(BitLShift->FuncInt(1, n), std::out_of_range) << n;
    EXPECT_THROW(BitRShift->FuncInt(1, n), std::out_of_range) << n;
  }
  EXPECT_EQ(BitNeg->FuncInt(0), -1);
  // NaN counts as true, in agreement with RLE_Not0, so its negation is 0.
  EXPECT_EQ(LogicalNot->FuncDouble(kNaN), 0);
}

struct SOracleCase {
  // Written in the interpreter's language, while Value is already computed by the operator's own
  // function when the case list is built.
  const char *Expr;
  double Value;
};

// Runs one program that prints each expression on a line, in the
// interpreter's own script file; returns its standard output.
std::string runOracle(const std::string &script, const std::string &ext,
                      const std::string &runner) {
  // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters in
  // place.
  char tmpl[] = "/tmp/zqv_oracle_XXXXXX";
  if (!mkdtemp(tmpl))
    return "";
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path file = dir / ("cases" + ext);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the interpreter opens it.
  std::ofstream(file) << script;
  // Error output is discarded, so a failing script shows up as missing lines in the comparison.
  const std::string cmd = runner + " " + file.string() + " 2>/dev/null";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[256];
    // A line longer than the buffer arrives in several pieces, which are simply appended.
    while (fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  // The overload with an error code does not throw, so a failed removal cannot turn a good result
  // into a test failure.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

void compareWithOracle(const std::vector<SOracleCase> &cases, const std::string &out) {
  std::istringstream lines(out);
  for (const SOracleCase &c : cases) {
    std::string line;
    // Cases and output lines are paired by position, so the first missing line ends the
    // comparison. An empty output, as after a failed mkdtemp, fails at the first case.
    ASSERT_TRUE(std::getline(lines, line)) << c.Expr << "\n" << out;
    // strtod accepts inf and nan in any letter case, so the spellings of the interpreters need no
    // translation.
    const double expected = std::strtod(line.c_str(), nullptr);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(c.Value)) << c.Expr << ": " << c.Value;
    } else {
      // Exact equality is possible because the scripts print 17 significant digits, enough to
      // restore a double without loss.
      EXPECT_EQ(c.Value, expected) << c.Expr << ": interpreter says " << line;
    }
  }
}

// The helpers' MATLAB semantics against GNU Octave.
TEST(ScalarOperatorNumerics, AgreeWithOctave) {
  if (std::system("command -v octave-cli > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "octave-cli not installed";
  // Integer results are cast to double explicitly, since a braced initializer does not allow the
  // narrowing conversion. Octave shifts right for a negative count, so bitshift(16,-2) is paired
  // with BitRShift by 2, and both give 4.
  const std::vector<SOracleCase> cases = {
      {"mod(-5,3)", Mod->FuncDouble(-5, 3)},
      {"mod(5,-3)", Mod->FuncDouble(5, -3)},
      {"mod(5,0)", Mod->FuncDouble(5, 0)},
      {"mod(-5.5,2)", Mod->FuncDouble(-5.5, 2)},
      {"rem(-5,3)", Rem->FuncDouble(-5, 3)},
      {"rem(5,0)", Rem->FuncDouble(5, 0)},
      {"round(-2.5)", Round->FuncDouble(-2.5)},
      {"round(2.5)", Round->FuncDouble(2.5)},
      {"fix(-2.5)", Trunc->FuncDouble(-2.5)},
      {"floor(-2.5)", Floor->FuncDouble(-2.5)},
      {"ceil(-2.5)", Ceil->FuncDouble(-2.5)},
      {"sign(-3)", Signum->FuncDouble(-3)},
      {"log2(2^29)", Log2->FuncDouble(536870912.0)},
      {"min(1,NaN)", Min->FuncDouble(1, kNaN)},
      {"min(NaN,1)", Min->FuncDouble(kNaN, 1)},
      {"max(NaN,2)", Max->FuncDouble(kNaN, 2)},
      {"max(NaN,NaN)", Max->FuncDouble(kNaN, kNaN)},
      {"atan2(1,-1)", ATan2->FuncDouble(1, -1)},
      {"2^0.5", Pow->FuncDouble(2, 0.5)},
      {"double(idivide(int32(7),int32(2)))", (double)DivTrunc->FuncInt(7, 2)},
      {"double(mod(int64(-5),int64(3)))", (double)Mod->FuncInt(-5, 3)},
      {"double(rem(int64(-5),int64(3)))", (double)Rem->FuncInt(-5, 3)},
      {"double(mod(int64(5),int64(0)))", (double)Mod->FuncInt(5, 0)},
      {"double(rem(int64(5),int64(0)))", (double)Rem->FuncInt(5, 0)},
      {"bitand(12,10)", (double)BitAnd->FuncInt(12, 10)},
      {"bitxor(12,10)", (double)BitXor->FuncInt(12, 10)},
      {"bitshift(1,3)", (double)BitLShift->FuncInt(1, 3)},
      {"bitshift(16,-2)", (double)BitRShift->FuncInt(16, 2)},
  };
  // One output line for each case, in list order, as compareWithOracle expects.
  std::string script;
  for (const SOracleCase &c : cases)
    script += std::string("x = ") + c.Expr + "; printf(\"%.17g\\n\", x);\n";
  compareWithOracle(cases, runOracle(script, ".m", "octave-cli -q --norc"));
}

// The same helpers where Scilab agrees with them (min and max ignore NaN,
// modulo keeps the dividend's sign).
TEST(ScalarOperatorNumerics, AgreeWithScilab) {
  if (std::system("command -v scilab-cli > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "scilab-cli not installed";
  const std::vector<SOracleCase> cases = {
      {"modulo(-5,3)", Rem->FuncDouble(-5, 3)},  {"modulo(5,-3)", Rem->FuncDouble(5, -3)},
      {"pmodulo(-5,3)", Mod->FuncDouble(-5, 3)}, {"min(%nan,1)", Min->FuncDouble(kNaN, 1)},
      {"max(2,%nan)", Max->FuncDouble(2, kNaN)}, {"round(-2.5)", Round->FuncDouble(-2.5)},
      {"fix(-2.5)", Trunc->FuncDouble(-2.5)},
  };
  std::string script;
  for (const SOracleCase &c : cases)
    script += std::string("mprintf(\"%.17g\\n\", ") + c.Expr + ");\n";
  // Ends the interpreter after the last case instead of leaving it at a prompt, so that the
  // reading loop reaches the end of the output.
  script += "quit;\n";
  // runOracle appends the script's path to this command, so -f has to be the last option.
  compareWithOracle(cases, runOracle(script, ".sce", "scilab-cli -nb -quit -f"));
}

TEST(ScalarOperatorBuild, RoundingMathEverywhere) {
  namespace fs = std::filesystem;
  // ZQV_STAGE_DIR comes from the build, and the compile commands are expected in the directory
  // above it.
  const fs::path commands = fs::path(ZQV_STAGE_DIR).parent_path() / "compile_commands.json";
  std::ifstream in(commands);
  ASSERT_TRUE(in) << commands;
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // Searched in the whole text, so one entry with this flag fails the test. It lets the compiler
  // assume that NaN and infinity do not occur, which would break the std::isnan checks.
  EXPECT_EQ(text.find("-ffast-math"), std::string::npos);
  // The closing quote ties the match to the end of a quoted path, so a longer name such as that of
  // an object file does not match.
  for (const char *file : {"Ops/ScalarOperators.cpp\"", "IR/ValRange.cpp\""}) {
    const size_t at = text.find(file);
    ASSERT_NE(at, std::string::npos) << file;
    // The command of an entry comes before its file.
    const size_t start = text.rfind("\"command\"", at);
    ASSERT_NE(start, std::string::npos);
    // Only the text from this entry's command up to its file name is searched, so the flag of
    // another entry cannot satisfy the check. Without the flag the compiler may assume the default
    // rounding mode, and interval bounds rely on changing it.
    EXPECT_NE(text.substr(start, at - start).find("-frounding-math"), std::string::npos) << file;
  }
}

} // namespace
