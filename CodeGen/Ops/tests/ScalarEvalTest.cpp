// Constant folding of the scalar operators and constant conversions,
// checked against GNU Octave and Scilab where they are oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace ScalarOperators;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

CDataType intType(int bits, bool isUnsigned = false) {
  return CDataType().set(CDataType::DataType_Int, bits, isUnsigned, false, -1);
}
const CDataType i8 = intType(8), i16 = intType(16), i32 = intType(32), i64 = intType(64);
const CDataType u8 = intType(8, true), u64 = intType(64, true);
const CDataType f64 = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// The static cast does no check: it relies on make_constdbl building a CConstantReal for a double.
std::shared_ptr<CConstantReal> d(double v) {
  return std::static_pointer_cast<CConstantReal>(make_constdbl(CPos(), v));
}
std::shared_ptr<CConstantReal> in(int64_t v, const CDataType &t) {
  return std::static_pointer_cast<CConstantReal>(make_constreal(CPos(), v, t));
}
// Null means either that the operator declined to fold or that the result is no real constant, for
// example a CComplexConstant. Tests therefore assert the pointer before they read a value.
std::shared_ptr<CConstantReal> real(std::shared_ptr<CExpression> e) {
  return std::dynamic_pointer_cast<CConstantReal>(e);
}

using fold_t = std::function<std::shared_ptr<CExpression>()>;

// One calculation written twice, once as oracle source and once as a fold. Both halves must use
// the same operands, since nothing but the position in the vector ties a printed line to its fold.
struct SCase {
  const char *Expr; // in the oracle's syntax
  fold_t Fold;
};

// Runs the expressions in one oracle process; one "value class" line each.
std::vector<std::string> runOracle(const std::string &cmd, const std::string &script,
                                   const std::string &ext) {
  // The process id keeps test processes that run at the same time from overwriting each other's
  // script.
  std::string file = testing::TempDir() + "zqv_fold_cases_" + std::to_string(getpid()) + ext;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the oracle opens it.
  std::ofstream(file) << script;
  std::vector<std::string> lines;
  FILE *p = popen((cmd + " " + file + " 2>/dev/null").c_str(), "r");
  if (!p)
    return lines;
  char buf[256];
  // A line longer than 255 characters would arrive as two entries and upset the pairing by index;
  // a value and a class name stay far below that.
  while (fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ' '))
      l.pop_back();
    // Dropping a line shifts the later ones, but it also makes the count too small, so compare
    // stops at its size check instead of pairing wrong lines.
    if (!l.empty() && l.find("error") == std::string::npos)
      lines.push_back(l);
  }
  pclose(p);
  return lines;
}

// The shell's own lookup exits with 0 when the program is on the path. The name goes into the
// command unquoted, so pass plain program names.
bool haveProgram(const char *name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The fatal assertions need a void function, and they leave only this helper, not the calling
// test. Both tests call it as their last step, so nothing runs on after a failure.
void compare(const std::vector<SCase> &cases, const std::vector<std::string> &oracle,
             ELanguage lang) {
  ASSERT_EQ(oracle.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::istringstream is(oracle[i]);
    std::string value, cls;
    is >> value >> cls;
    // strtod also reads the infinities the oracles print. NaN is matched by its spelling in either
    // program.
    const double expect =
        value == "NaN" || value == "Nan" ? kNaN : std::strtod(value.c_str(), nullptr);
    auto c = real(cases[i].Fold());
    ASSERT_TRUE(c) << cases[i].Expr;
    // Integer results are compared as doubles too, so 64-bit neighbours beyond 2^53 can look
    // equal: INT64_MAX and 2^63 give the same double.
    const double got = c->getDouble();
    // NaN is unequal even to itself, so EXPECT_EQ would fail on a correct NaN result.
    if (std::isnan(expect))
      EXPECT_TRUE(std::isnan(got)) << cases[i].Expr;
    else
      EXPECT_EQ(got, expect) << cases[i].Expr;
    // The value alone can't tell an int8 127 from a double 127; the class name shows that the fold
    // also chose the right result type.
    EXPECT_EQ(c->getDT().formatClassName(lang), cls) << cases[i].Expr;
  }
}

// The capture is by value because the fold runs later, from compare, when these parameters are
// gone; the copied shared pointers keep the operands alive.
fold_t bin(CBinaryOp *op, std::shared_ptr<CConstantReal> a, std::shared_ptr<CConstantReal> b,
           ELanguage lang) {
  return [=] { return op->Eval(CPos(), a, b, lang); };
}
fold_t un(CUnaryOp *op, std::shared_ptr<CConstantReal> a, ELanguage lang) {
  return [=] { return op->Eval(CPos(), a, lang); };
}
// CastRound_Default leaves the rounding to the language: 2.5 to int16 gives 3 in MATLAB and 2 in
// Scilab.
fold_t cast(std::shared_ptr<CConstantReal> a, const CDataType &t, ELanguage lang) {
  return [=] { return CastConstantReal(a, t, lang, CastRound_Default); };
}

} // namespace

// No expected results are written here, as Octave supplies them when the test runs. Integer
// results saturate: int8(100)+100.7 is 200.7 before conversion and ends as 127, and
// int32(-7)/int32(2) is -3.5 and rounds to -4.
TEST(ScalarEval, FoldingMatchesOctave) {
  const auto M = Language_Matlab;
  const std::vector<SCase> cases = {
      {"mod(-5,3)", bin(Mod, d(-5), d(3), M)},
      {"mod(5,-3)", bin(Mod, d(5), d(-3), M)},
      {"rem(-5,3)", bin(Rem, d(-5), d(3), M)},
      {"round(-2.5)", un(Round, d(-2.5), M)},
      {"fix(-2.5)", un(Trunc, d(-2.5), M)},
      {"idivide(int32(7),int32(2))", bin(DivTrunc, in(7, i32), in(2, i32), M)},
      {"int16(2.5)", cast(d(2.5), i16, M)},
      {"int16(-2.5)", cast(d(-2.5), i16, M)},
      {"log2(2^29)", un(Log2, d(536870912), M)},
      {"min(1,NaN)", bin(Min, d(1), d(kNaN), M)},
      {"min(NaN,1)", bin(Min, d(kNaN), d(1), M)},
      {"max(NaN,2)", bin(Max, d(kNaN), d(2), M)},
      {"uint8(300)", cast(d(300), u8, M)},
      {"int8(-129)", cast(d(-129), i8, M)},
      {"int8(100)+100.7", bin(Add, in(100, i8), d(100.7), M)},
      {"int8(NaN)", cast(d(kNaN), i8, M)},
      {"int32(Inf)", cast(d(kInf), i32, M)},
      {"int8(-100)-int8(100)", bin(Sub, in(-100, i8), in(100, i8), M)},
      {"uint8(200)*2", bin(Mul, in(200, u8), d(2), M)},
      {"int32(7)/int32(2)", bin(DivRound, in(7, i32), in(2, i32), M)},
      {"int32(-7)/int32(2)", bin(DivRound, in(-7, i32), in(2, i32), M)},
      {"idivide(intmin('int64'),int64(-1))", bin(DivTrunc, in(INT64_MIN, i64), in(-1, i64), M)},
      {"int64(1e30)", cast(d(1e30), i64, M)},
      {"uint64(1.8e19)", cast(d(1.8e19), u64, M)},
      {"rem(5,0)", bin(Rem, d(5), d(0), M)},
      {"atan2(1,-1)", bin(ATan2, d(1), d(-1), M)},
  };
  // Up to here the folds are only stored, so a skipped test evaluates none of them.
  if (!haveProgram("octave-cli"))
    GTEST_SKIP() << "octave-cli not installed";
  // Each case must print exactly one line of value and class. Seventeen significant digits bring a
  // double back unchanged, which the exact comparison needs.
  std::string script;
  for (auto &c : cases)
    script += std::string("x = ") + c.Expr + "; printf(\"%.17g %s\\n\", x, class(x));\n";
  compare(cases, runOracle("octave-cli -q", script, ".m"), M);
}

// Scilab names the remainders differently: modulo takes the sign of the dividend and pairs with
// Rem (-5 by 3 gives -2), pmodulo pairs with Mod (gives 1). Narrowing wraps, so uint8(300) is 300
// - 256 = 44.
TEST(ScalarEval, FoldingMatchesScilab) {
  const auto S = Language_Scilab;
  const std::vector<SCase> cases = {
      {"int16(2.5)", cast(d(2.5), i16, S)},
      {"int16(-2.5)", cast(d(-2.5), i16, S)},
      {"int8(100)+100.7", bin(Add, in(100, i8), d(100.7), S)},
      {"uint8(300)", cast(d(300), u8, S)},
      {"int8(-129)", cast(d(-129), i8, S)},
      {"int8(%inf)", cast(d(kInf), i8, S)},
      {"int8(%nan)", cast(d(kNaN), i8, S)},
      {"modulo(-5,3)", bin(Rem, d(-5), d(3), S)},
      {"pmodulo(-5,3)", bin(Mod, d(-5), d(3), S)},
      {"int32(7)/int32(2)", bin(DivRound, in(7, i32), in(2, i32), S)},
      {"int32(-7)/int32(2)", bin(DivRound, in(-7, i32), in(2, i32), S)},
      {"min(%nan,1)", bin(Min, d(kNaN), d(1), S)},
  };
  if (!haveProgram("scilab-cli"))
    GTEST_SKIP() << "scilab-cli not installed";
  // The class is taken from x itself, since double(x) would report every integer case as a double.
  // Scilab's typeof calls a double "constant", so formatClassName has to follow the language.
  std::string script;
  for (auto &c : cases)
    script += std::string("x = ") + c.Expr + "; mprintf(\"%.17g %s\\n\", double(x), typeof(x));\n";
  // With -quit Scilab ends after the script; the read loop in runOracle finishes only when the
  // process closes its output.
  compare(cases, runOracle("scilab-cli -nb -quit -f", script, ".sce"), S);
}

// In C++ INT64_MIN % -1 is undefined because the quotient 2^63 does not fit, although the
// remainder is mathematically 0. Folding has to give that 0 without running the plain operation.
TEST(ScalarEval, NoUndefinedBehaviour) {
  const auto S = Language_Scilab;
  // Integer remainders of INT64_MIN by -1 and the saturating quotient.
  auto r = real(Rem->Eval(CPos(), in(INT64_MIN, i64), in(-1, i64), S));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getInt64(), 0);
  auto m = real(Mod->Eval(CPos(), in(INT64_MIN, i64), in(-1, i64), S));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->getInt64(), 0);
  // Shifts by counts outside 0..63 are not folded.
  for (int64_t n : {64, -64, 100})
    EXPECT_FALSE(BitLShift->Eval(CPos(), in(1, i64), in(n, i64), S)) << n;
  auto sh = real(BitLShift->Eval(CPos(), in(1, i64), in(3, i64), S));
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->getInt64(), 8);
  // Integer division by zero is not folded; a double one gives infinity.
  EXPECT_FALSE(DivTrunc->Eval(CPos(), in(1, i32), in(0, i32), S));
  auto inf = real(DivRound->Eval(CPos(), d(1), d(0), Language_Matlab));
  ASSERT_TRUE(inf);
  EXPECT_EQ(inf->getDouble(), kInf);
}

// Language_Unknown has no default rounding, so a cast that needs one returns null, while an
// explicit mode still folds: 2.5 truncates to 2.
TEST(ScalarEval, LanguagesAndCasts) {
  const auto U = Language_Unknown;
  // An integral value converts without a rounding decision; 2.5 does not.
  auto five = real(Add->Eval(CPos(), in(2, i32), in(3, i32), U));
  ASSERT_TRUE(five);
  EXPECT_EQ(five->getInt64(), 5);
  EXPECT_EQ(five->getDT(), i32);
  EXPECT_FALSE(CastConstantReal(d(2.5), i32, U, CastRound_Default));
  auto trunc = real(CastConstantReal(d(2.5), i32, U, CastRound_Trunc));
  ASSERT_TRUE(trunc);
  EXPECT_EQ(trunc->getInt64(), 2);
  // Saturation outside MATLAB and Scilab too.
  EXPECT_EQ(real(CastConstantReal(d(300), u8, U, CastRound_Round))->getInt64(), 255);

  // Mode 3 truncates in both languages.
  for (auto lang : {Language_Matlab, Language_Scilab})
    EXPECT_EQ(real(CastConstantReal(d(2.5), i16, lang, CastRound_Any))->getInt64(), 2);

  // size_t: nothing below 0 and nothing non-finite.
  const CDataType st = CDataType().setSizeType();
  EXPECT_FALSE(CastConstantReal(d(-1), st, Language_Matlab, CastRound_Default));
  EXPECT_FALSE(CastConstantReal(d(kNaN), st, Language_Matlab, CastRound_Default));
  // Beyond the size type: no constant (it could not hold the value).
  EXPECT_FALSE(CastConstantReal(d(1e20), st, Language_Matlab, CastRound_Default));
  EXPECT_EQ(real(CastConstantReal(d(7), st, Language_Matlab, CastRound_Default))->getInt64(), 7);

  // The same type: the same node.
  auto same = in(4, i32);
  // This compares pointers, not values: a cast to the same type must hand back its argument
  // without making a copy.
  EXPECT_EQ(CastConstantReal(same, i32, Language_Matlab, CastRound_Default), same);
  // Complex and structure targets are not folded to real constants.
  CDataType cd = f64;
  cd.Complex = true;
  EXPECT_FALSE(CastConstantReal(d(1), cd, Language_Matlab, CastRound_Default));
  // CastConstant is the entry point that can return a complex constant; the real 2 gets a zero
  // imaginary part.
  auto z = std::dynamic_pointer_cast<CComplexConstant>(
      CastConstant(d(2), cd, Language_Matlab, CastRound_Default));
  ASSERT_TRUE(z);
  EXPECT_EQ(z->getDoubleComplex(), std::complex<double>(2, 0));

  // Bool, char and fixed point.
  const CDataType b = CDataType().set(CDataType::DataType_Bool, 1, true, false, -1);
  // NaN counts as true here, since only zero converts to 0.
  EXPECT_EQ(real(CastConstantReal(d(kNaN), b, Language_Matlab, CastRound_Default))->getInt64(), 1);
  EXPECT_EQ(real(CastConstantReal(d(0), b, Language_Matlab, CastRound_Default))->getInt64(), 0);
  const CDataType ch = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  EXPECT_EQ(real(CastConstantReal(d(65), ch, Language_Matlab, CastRound_Default))->getInt64(), 65);
  // Char wraps even in MATLAB, where int8 would stop at 127: 200 - 256 = -56.
  EXPECT_EQ(real(CastConstantReal(d(200), ch, Language_Matlab, CastRound_Default))->getInt64(),
            -56);
  const CDataType fx = CDataType().set(CDataType::DataType_Fixed, 16, false, false, 12);
  auto f = std::dynamic_pointer_cast<CConstantFix>(
      CastConstantReal(d(1.5), fx, Language_Matlab, CastRound_Default));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getDouble(), 1.5);
  EXPECT_EQ(f->getDT(), fx);
}

TEST(ScalarEval, ComplexAndElements) {
  CDataType cd = f64;
  cd.Complex = true;
  // The lambda reads cd by reference, so the Complex flag has to be set before the first call.
  auto c = [&](double re, double im) {
    return std::static_pointer_cast<CComplexConstant>(make_constcomplex(CPos(), re, im, cd));
  };
  auto s = std::dynamic_pointer_cast<CComplexConstant>(
      Sqrt->EvalComplex(CPos(), c(-4, 0), Language_Matlab));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getDoubleComplex(), std::complex<double>(0, 2));
  auto re = real(Real->EvalComplex(CPos(), c(3, 4), Language_Matlab));
  ASSERT_TRUE(re);
  EXPECT_EQ(re->getDouble(), 3);
  // The modulus would be 5, but this operator does not fold complex input; callers must expect
  // null.
  EXPECT_FALSE(Abs->EvalComplex(CPos(), c(3, 4), Language_Matlab));
  auto sum = std::dynamic_pointer_cast<CComplexConstant>(
      Add->EvalComplex(CPos(), c(1, 2), c(3, -1), Language_Matlab));
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->getDoubleComplex(), std::complex<double>(4, 1));

  EXPECT_TRUE(Mul->isZeroElement(0, in(0, i32), i32, i32));
  // A double zero does not decide the product, because 0 times NaN or infinity is NaN. Integers
  // have neither, so there the zero does.
  EXPECT_FALSE(Mul->isZeroElement(0, d(0), f64, f64));
  // The index tells which operand is the constant. An integer remainder by 1 is 0 for every
  // dividend, whereas 1 as the dividend leaves 1 when divided by 3.
  EXPECT_TRUE(Rem->isZeroElement(1, d(1), i32, i32));
  EXPECT_FALSE(Rem->isZeroElement(0, d(1), i32, i32));
  // Swapping the operands mirrors the comparison and does not negate it: a < b is b > a, not a >=
  // b.
  EXPECT_EQ(CompareSwapDirection(Less), Greater);
  auto zero = Add->getZeroElement(CPos(), i32);
  EXPECT_EQ(zero->getDT(), i32);
}
