/*
 * Defines the scalar operators as table entries that bundle a name, C syntax, a data-type rule and
 * functions on doubles, integers, complex numbers, intervals and modulos. Generic methods of
 * CUnaryOp and CBinaryOp run these slots: CalcDataType applies the type rule, which may also
 * rewrite the operand types, and CalcValRange applies the interval and modulo rules and passes
 * both to finishRange. An empty interval or modulo slot means that nothing is known about that
 * part of the result. Subclasses replace single decisions, such as whether a helper function must
 * be generated. The entries are built in file order during static initialisation, and the pointers
 * at the end serve as the operators' identities, compared by address.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Ops/ScalarOperators.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "Shared/GCDDouble.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

using MatrixAST::CPos;
using MatrixAST::ELanguage;

namespace {

// As a modulo, NaN means that no step between the values is known.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bool and char do not count as integers here; callers that want bool included test for it as
// well.
bool isIntLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

// False for NaN and true for the infinities. The modulo rules rely on both: an unknown modulo is
// replaced by 1 for integers, while +infinity passes through.
bool isWhole(double x) { return x == std::round(x); }

// Whole numbers and binary fractions with a short significand (halves,
// quarters, eps) have multiples that floating-point sums, products and
// quotients hit exactly. A decimal fraction such as 0.01 fills the whole
// significand and only approximates its multiples: 29 / 100 * 100 is
// 28.999999999999996, not a multiple of 1. Unknown (NaN), none seen
// (+infinity) and 0 pass as exact, the rules handle them.
bool exactModulo(double m) {
  if (!std::isfinite(m) || isWhole(m))
    return true;
  int exponent = 0;
  // frexp yields a significand of magnitude 0.5 up to 1, so the scaled value is whole when 32 bits
  // hold it. 0.75 gives 3221225472 and is exact; 0.01 has the significand 0.64, gives
  // 2748779069.44 and is not.
  return isWhole(std::ldexp(std::frexp(m, &exponent), 32));
}

// A modulo derived from an approximate one is approximate too, so it may
// not claim an exact step: the claim would let round(x / 100 * 100) and
// the like be dropped.
double keepApproximate(double result, double left, double right) {
  if (exactModulo(left) && exactModulo(right))
    return result;
  // 0.01 * 100 would claim the exact step 1 and becomes NaN. 0.01 * 3 stays 0.03, which claims
  // nothing exact and marks later results as approximate too.
  return exactModulo(result) ? kNaN : result;
}

CDataType int64Type() { return CDataType().set(CDataType::DataType_Int, 64, false, false, -1); }
CDataType int32Type() { return CDataType().set(CDataType::DataType_Int, 32, false, false, -1); }
CDataType boolType() { return CDataType().set(CDataType::DataType_Bool, 0, false, false, -1); }

// Operands merge in mode 0 in Scilab (computed in the integer type), in
// mode 1 elsewhere (computed in the floating-point type).
CDataType::ETypeConv languageMode(ELanguage lang) {
  return lang == MatrixAST::Language_Scilab ? CDataType::TypeConv_Integer
                                            : CDataType::TypeConv_Float;
}

CDataType merge(const CPos &pos, const CDataType &a, const CDataType &b, CDataType::ETypeConv m) {
  return CDataType::mergeDataType(pos, a, b, m, false);
}

// Whole bounds for an integer or bool result. Truncating conversions (the
// truncating division, Scilab and C) take floor below and truncation above,
// MATLAB rounds half away from zero, other languages round outward.
void wholeBounds(double &lo, double &up, bool truncating, ELanguage lang) {
  // The bounds -2.4 and 2.4 become -3 and 2 here, -2 and 2 in MATLAB, -3 and 3 in other languages.
  // Truncation above also fits negative bounds: a value of -2.5 converts to -2, which floor would
  // exclude.
  if (truncating || lang == MatrixAST::Language_Scilab || lang == MatrixAST::Language_C) {
    lo = std::floor(lo);
    up = std::trunc(up);
  } else if (lang == MatrixAST::Language_Matlab) {
    lo = ScalarOperators::myround(lo);
    up = ScalarOperators::myround(up);
  } else {
    lo = std::floor(lo);
    up = std::ceil(up);
  }
}

// Steps shared by the unary and binary range rules once the interval
// function has run: whole bounds and modulo for integer-like and bool results.
CValRange finishRange(bool haveInterval, const valrangeinterval_t &iv, bool haveModulo,
                      double modulo, const CDataType &result, bool truncating, ELanguage lang) {
  CValRange r;
  // Empty intervals and NaN bounds fail this comparison, so the result keeps the default range
  // instead of receiving impossible bounds.
  if (haveInterval && iv.lower() <= iv.upper()) {
    double lo = iv.lower(), up = iv.upper();
    const bool whole = isIntLike(result) || result.Type == CDataType::DataType_Bool;
    if (whole)
      wholeBounds(lo, up, truncating, lang);
    r.setInterval(lo, up);
  }
  // The order matters: bool takes step 1 whatever the rule said, and an integer result replaces an
  // unknown or fractional step by 1. A whole step such as 4 survives, and so does +infinity.
  double m = haveModulo ? modulo : kNaN;
  if (result.Type == CDataType::DataType_Bool)
    m = 1;
  else if (isIntLike(result) && !isWhole(m))
    m = 1;
  r.setModulo(m);
  return r;
}

} // namespace

namespace ScalarOperators {

// ---- Element descriptors ----

CRightLeftElement_None RLE_None;
// The first flag and value describe the left operand, the second pair the right one. Subtraction
// takes RLE_Right0 as its neutral element, because x - 0 is x but 0 - x is not.
CRightLeftElement_Const RLE_0(true, 0.0, true, 0.0);
CRightLeftElement_Const RLE_1(true, 1.0, true, 1.0);
CRightLeftElement_Const RLE_Right0(false, 0.0, true, 0.0);
CRightLeftElement_Const RLE_Right1(false, 0.0, true, 1.0);
CRightLeftElement_Const RLE_Left0(true, 0.0, false, 0.0);
// Used by the logical operators, where a nonzero constant leaves "and" to the other operand and
// decides "or" by itself.
CRightLeftElement_NotConst RLE_Not0(0.0, 0.0);

// ---- COp ----

bool COp::RequireFuncGeneration(CDataType result, const std::vector<CDataType> &operands) const {
  // Without C syntax there is nothing to write inline, and C's operators do not work on the
  // complex structure. A single blank counts as syntax, which is how Identical avoids a helper.
  return CSyntax.empty() || countComplex(result, operands) > 0;
}

// The C output slots are in ScalarOperatorsOutput.cpp.

std::string COp::GetCSyntax(CDataType, const std::vector<CDataType> &) const { return CSyntax; }

bool COp::isFixedPoint(CDataType result, const std::vector<CDataType> &operands) {
  if (result.Type == CDataType::DataType_Fixed)
    return true;
  for (const CDataType &o : operands)
    if (o.Type == CDataType::DataType_Fixed)
      return true;
  return false;
}

// Counts the result as well as the operands, so a comparison of complex values is noticed although
// its result is bool.
int COp::countComplex(CDataType result, const std::vector<CDataType> &operands) {
  int n = result.Complex ? 1 : 0;
  for (const CDataType &o : operands)
    n += o.Complex ? 1 : 0;
  return n;
}

// ---- CUnaryOp ----

CUnaryOp::CUnaryOp(std::string name, std::string cSyntax, EExpComplexity complexity,
                   datatypefunc_t dataTypeFunc, funcdouble_t funcDouble, funcint_t funcInt,
                   funcinterval_t funcInterval)
    : COp(std::move(name), std::move(cSyntax), complexity), DataTypeFunc(std::move(dataTypeFunc)),
      FuncDouble(std::move(funcDouble)), FuncInt(std::move(funcInt)),
      FuncInterval(std::move(funcInterval)) {
  // Set in the body so that a derived constructor, which runs later, can replace it, as the type
  // cast does.
  DataTypeConv = DataTypeConv_Unary_Default;
}

// Maps the operand's range to the range of the result. Ranges describe real values, so a complex
// operand or result yields the default range.
CValRange CUnaryOp::CalcValRange(const CValRange &operand, const CDataType &result,
                                 const CDataType &operandType, ELanguage lang) const {
  if (result.Complex || operandType.Complex)
    return CValRange();
  bool haveInterval = false;
  valrangeinterval_t iv = valrangeinterval_t::whole();
  // An empty operand has no interval to map: the result is the full range.
  if (FuncInterval && !operand.isEmpty()) {
    try {
      iv = FuncInterval(operand.getInterval());
      // Set after the call: if the interval function throws, the flag stays false and the result
      // simply has no known bounds.
      haveInterval = true;
    } catch (const std::exception &) {
    }
  }
  // The modulo is computed independently of the interval, so a step may be known where the bounds
  // are not.
  const bool haveModulo = bool(ValRangeModulo);
  return finishRange(haveInterval, iv, haveModulo, haveModulo ? ValRangeModulo(operand) : kNaN,
                     result, false, lang);
}

// Returns the result type and leaves in operand the type it must be converted to before the
// operation. Taking the square root of an integer, for example, turns the operand into a double.
CDataType CUnaryOp::CalcDataType(const CPos &pos, CDataType &operand) const {
  // Read before the rule runs: the rule may replace the operand by a newly built type, and the
  // flag would be lost.
  const bool cLang = operand.CLanguage;
  CDataType r = DataTypeFunc(pos, operand);
  if (cLang) {
    operand.CLanguage = true;
    r.CLanguage = true;
  }
  return r;
}

// Runs the type rule on a copy and keeps the rewritten operand, so the caller's types stay
// untouched.
CDataType CUnaryOp::COutput_OperandType(size_t, const std::vector<CDataType> &operands) const {
  CDataType operand = operands[0];
  CalcDataType(CPos(), operand);
  return operand;
}

// ---- CBinaryOp ----

CBinaryOp::CBinaryOp(const char *name, const char *cSyntax, EExpComplexity complexity,
                     bool commutative, EShortCircuit shortCircuit, CRightLeftElement *neutral,
                     CRightLeftElement *zero, double zeroValue, datatypefunc_t dataTypeFunc,
                     funcdouble_t funcDouble, funcint_t funcInt, funcinterval_t funcInterval)
    : COp(name, cSyntax, complexity), DataTypeFunc(std::move(dataTypeFunc)),
      FuncDouble(std::move(funcDouble)), FuncInt(std::move(funcInt)), NeutralElement(neutral),
      ZeroElement(zero), ZeroValue(zeroValue), bCommutative(commutative),
      FuncInterval(std::move(funcInterval)), ShortCircuit(shortCircuit) {
  DataTypeConv = DataTypeConv_Binary_Default;
}

// Binary counterpart of the unary rule: an operand without values leaves the bounds unknown, and
// so does an interval function that throws.
CValRange CBinaryOp::CalcValRange(const CValRange &left, const CValRange &right,
                                  const CDataType &result, ELanguage lang) const {
  if (result.Complex)
    return CValRange();
  bool haveInterval = false;
  valrangeinterval_t iv = valrangeinterval_t::whole();
  if (FuncInterval && !left.isEmpty() && !right.isEmpty()) {
    try {
      iv = FuncInterval(left.getInterval(), right.getInterval());
      haveInterval = true;
    } catch (const std::exception &) {
    }
  }
  const bool haveModulo = bool(ValRangeModulo);
  // The truncating division is recognised by its address, because its bounds must not be rounded
  // as the language does. 7 / 2 gives the interval 3.5, which becomes 3 here but would become 4
  // under MATLAB's rounding.
  return finishRange(haveInterval, iv, haveModulo,
                     haveModulo ? ValRangeModulo(left, right, result) : kNaN, result,
                     this == DivTrunc, lang);
}

// Range of an operand combined with itself count times, found by repeated doubling instead of
// count - 1 steps. It regroups the operands, so the operator has to be associative.
CValRange CBinaryOp::CalcValRangeRepeat(const CValRange &operand, size_t count,
                                        const CDataType &result, ELanguage lang) const {
  if (count == 0)
    return CValRange();
  if (count == 1)
    return operand;
  // For Add, the range 0 to 1 and count 5, square is 0 to 2 and half, from the recursion with
  // count 2, is 0 to 4. As 5 is odd, one more operand is added: 0 to 5.
  const CValRange square = CalcValRange(operand, operand, result, lang);
  const CValRange half = CalcValRangeRepeat(square, count / 2, result, lang);
  return count % 2 ? CalcValRange(half, operand, result, lang) : half;
}

// Tells whether a constant on the given side (0 left, 1 right) settles the result whatever the
// other operand is. The result is then ZeroValue, which need not equal the constant.
bool CBinaryOp::isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                              const CDataType &left, const CDataType &right) const {
  // x*0 and 0/x are 0 only in integer arithmetic: with a floating operand
  // NaN*0 and Inf*0 are NaN and 0*(-5) is -0.
  if (this == Mul || this == DivTrunc || this == DivRound) {
    auto integral = [](const CDataType &dt) {
      return isIntLike(dt) || dt.Type == CDataType::DataType_Bool;
    };
    if (!integral(left) || !integral(right) || left.Complex || right.Complex)
      return false;
  }
  return ZeroElement->isElement(side, value->getDouble());
}

// Tells whether the constant can be dropped because the result equals the other operand, as in x +
// 0.
bool CBinaryOp::isNeutralElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                                 const CDataType &left, const CDataType &right) const {
  return NeutralElement->isElement(side, value->getDouble());
}

// The value to use when isZeroElement holds. For Pow the deciding element is an exponent of 0
// while the value is 1, since x^0 is 1.
std::shared_ptr<MatrixAST::CConstantReal> CBinaryOp::getZeroElement(const CPos &pos,
                                                                    const CDataType &dt) const {
  auto c = MatrixAST::make_node<MatrixAST::CConstantDouble>(pos, ZeroValue);
  // The node holds a double, so the type of the replaced expression is set explicitly to keep the
  // surrounding types valid.
  c->getDT() = dt;
  return c;
}

// A C-language mark on one operand spreads to both operands and the result. It is read first
// because the rules overwrite left and right.
CDataType CBinaryOp::CalcDataType(const CPos &pos, CDataType &left, CDataType &right,
                                  ELanguage lang) const {
  const bool cLang = left.CLanguage || right.CLanguage;
  CDataType r = DataTypeFunc(pos, left, right, lang);
  if (cLang) {
    left.CLanguage = true;
    right.CLanguage = true;
    r.CLanguage = true;
  }
  return r;
}

CDataType CBinaryOp::COutput_OperandType(size_t index,
                                         const std::vector<CDataType> &operands) const {
  CDataType left = operands[0], right = operands[1];
  // The rule rewrites both copies, and the requested one is returned. With no language given,
  // languageMode selects the floating-point merge.
  CalcDataType(CPos(), left, right, MatrixAST::Language_Unknown);
  return index == 0 ? left : right;
}

// ---- Subclasses ----

namespace {
// Named functions rather than lambdas, because the constructor of CUnaryOp_RealImag recognises the
// imaginary part by comparing the function's address.
double realPart(const std::complex<double> &c) { return c.real(); }
double imagPart(const std::complex<double> &c) { return c.imag(); }
} // namespace

// The type rule makes just the result complex and leaves the operand real. makeop_typecast relies
// on this when it converts a real value to a complex type: it casts to the real type first and
// then applies this operator.
CUnaryOp_ComplexReal::CUnaryOp_ComplexReal()
    : CUnaryOp("complexreal", "", 0, DataTypeFunc_Unary_OutputComplex, nullptr, nullptr,
               identical<valrangeinterval_t>) {
  ValRangeModulo = ValRangeModulo_Identical;
}

CUnaryOp_ComplexImag::CUnaryOp_ComplexImag()
    : CUnaryOp("compleximag", "", 0, DataTypeFunc_Unary_OutputComplex, nullptr, nullptr,
               identical<valrangeinterval_t>) {
  ValRangeModulo = ValRangeModulo_Identical;
}

// Has no type rule, since the target comes from the caller. The functions pass values through
// unchanged; the bounds become whole in finishRange when the result type is an integer or bool.
CUnaryOp_TypeCast::CUnaryOp_TypeCast()
    : CUnaryOp("typecast", " ", 1, nullptr, identical<double>, identical<int64_t>,
               identical<valrangeinterval_t>) {
  DataTypeConv = DataTypeConv_Unary_TypeCast;
}

bool CUnaryOp_TypeCast::RequireFuncGeneration(CDataType result,
                                              const std::vector<CDataType> &operands) const {
  return countComplex(result, operands) > 0;
}

CUnaryOp_RealImag::CUnaryOp_RealImag(std::string name, std::string member,
                                     double (*part)(const std::complex<double> &))
    : CUnaryOp(std::move(name), "", 0, DataTypeFunc_Unary_IdenticalNoComplex, nullptr, nullptr,
               identical<valrangeinterval_t>),
      Member(std::move(member)) {
  // The part comes back as a complex number with a zero imaginary part, because the slot's
  // signature demands a complex result.
  FuncComplex = [part](const std::complex<double> &c) { return std::complex<double>(part(c)); };
  ValRangeModulo = ValRangeModulo_Identical;
  // Only a real operand has a range, and its imaginary part is zero.
  if (part == imagPart)
    FuncInterval = [](valrangeinterval_t) { return valrangeinterval_t(0.0); };
}

// The general rule would ask for a helper here, both for the empty syntax and for the complex
// operand.
bool CUnaryOp_RealImag::RequireFuncGeneration(CDataType, const std::vector<CDataType> &) const {
  return false;
}

namespace {
valrangeinterval_t intervalQuotient(valrangeinterval_t x, valrangeinterval_t y) { return x / y; }
std::complex<double> complexQuotient(const std::complex<double> &a, const std::complex<double> &b) {
  return a / b;
}
double quotient(double a, double b) { return a / b; }
// std::fmod is overloaded; the wrapper fixes the double version. The result takes the sign of the
// dividend: -7 and 3 give -1.
double cfmod(double a, double b) { return std::fmod(a, b); }
} // namespace

// x / 1 is x, and 0 / x is 0, though the second is accepted only for integer or bool operands, see
// isZeroElement. There is no integer function, because C++ integer division would truncate the
// quotient.
CBinaryOp_DivRound::CBinaryOp_DivRound()
    : CBinaryOp("divround", "/", 3, false, EShortCircuit::None, &RLE_Right1, &RLE_Left0, 0.0,
                DataTypeFunc_Binary_Merge, quotient, nullptr, intervalQuotient) {
  FuncComplex = complexQuotient;
  ValRangeModulo = ValRangeModulo_Div;
}

bool CBinaryOp_DivRound::RequireFuncGeneration(CDataType result,
                                               const std::vector<CDataType> &operands) const {
  // C's integer division truncates 7 / 2 to 3, where rounding gives 4, so integers need a helper.
  // Looking at the first operand is enough once the type rule has given both the same type.
  return COp::RequireFuncGeneration(result, operands) ||
         (!operands.empty() && isIntLike(operands[0]));
}

// Doubles fold with fmod. Integers fold with matlabirem, which yields 0 for a zero divisor instead
// of failing.
CBinaryOp_Rem::CBinaryOp_Rem()
    : CBinaryOp("rem", "fmod$out_floatsuffix", 3, false, EShortCircuit::None, &RLE_None, &RLE_None,
                0.0, DataTypeFunc_Binary_Merge, cfmod, matlabirem, interval_fmod) {
  ValRangeModulo = ValRangeModulo_Rem;
}

// A complex remainder asks for a helper too: fmod of the complex structure
// is no C, and no template defines rem on complex values.
bool CBinaryOp_Rem::RequireFuncGeneration(CDataType result,
                                          const std::vector<CDataType> &operands) const {
  // The % operator of C is undefined for a zero divisor, so integers go through a helper as well.
  return isIntLike(result) || countComplex(result, operands) > 0;
}

// An integer remainder by 1 is 0.
bool CBinaryOp_Rem::isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                                  const CDataType &left, const CDataType &right) const {
  // Both operands must be integers: with floating-point operands, 2.5 leaves 0.5.
  return side == 1 && value->getDouble() == 1.0 && isIntLike(left) && isIntLike(right);
}

// Remainder with C's own operator. Folding integers uses myimod, which throws for a zero divisor,
// whereas Rem has a value for that case.
CBinaryOp_CRem::CBinaryOp_CRem()
    : CBinaryOp("rem", "%", 3, false, EShortCircuit::None, &RLE_None, &RLE_None, 0.0,
                DataTypeFunc_Binary_Merge, cfmod, myimod, interval_fmod) {
  ValRangeModulo = ValRangeModulo_Rem;
}

std::string CBinaryOp_CRem::GetCSyntax(CDataType result, const std::vector<CDataType> &) const {
  // C defines % for integers only, so other results take fmod.
  return isIntLike(result) ? CSyntax : "fmod$out_floatsuffix";
}

bool CBinaryOp_CRem::isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                                   const CDataType &left, const CDataType &right) const {
  return side == 1 && value->getDouble() == 1.0 && isIntLike(left) && isIntLike(right);
}

// The result takes the divisor's sign, unlike fmod. No interval function is given, so the bounds
// stay unknown and just the modulo is derived.
CBinaryOp_Mod::CBinaryOp_Mod()
    : CBinaryOp("mod", "", 3, false, EShortCircuit::None, &RLE_None, &RLE_None, 0.0,
                DataTypeFunc_Binary_Merge, matlabmod, matlabimod, nullptr) {
  ValRangeModulo = ValRangeModulo_Mod;
}

// Joins two operands into one complex value. Its cast rule asks for no conversion of the operands
// or the result.
CBinaryOp_Complex::CBinaryOp_Complex()
    : CBinaryOp("complex", "make_$out_stype", 0, false, EShortCircuit::None, &RLE_None, &RLE_None,
                0.0, DataTypeFunc_Binary_Complex, nullptr, nullptr, nullptr) {
  DataTypeConv = DataTypeConv_Binary_None;
}

// The same text as the syntax above, so the function's name and the call agree.
std::string CBinaryOp_Complex::GetFuncName() const { return "make_$out_stype"; }

// ---- Data-type rules ----

CDataType DataTypeFunc_Unary_Identical(const CPos &, CDataType &operand) { return operand; }

// A negated logical or char is a double: -true is -1, not true.
CDataType DataTypeFunc_Unary_Negate(const CPos &, CDataType &operand) {
  if (operand.Type != CDataType::DataType_Bool && operand.Type != CDataType::DataType_Char)
    return operand;
  CDataType r = CDataType::makeDouble();
  r.Complex = operand.Complex;
  return r;
}

CDataType DataTypeFunc_Unary_IdenticalNoComplex(const CPos &, CDataType &operand) {
  CDataType r = operand;
  r.Complex = false;
  return r;
}

CDataType DataTypeFunc_Unary_Abs(const CPos &pos, CDataType &operand) {
  return DataTypeFunc_Unary_IdenticalNoComplex(pos, operand);
}

CDataType DataTypeFunc_Unary_OutputComplex(const CPos &, CDataType &operand) {
  CDataType r = operand;
  r.Complex = true;
  return r;
}

// Widens the operand too, so that a real value reaches the operation as a complex one;
// DataTypeFunc_Unary_OutputComplex leaves its operand alone.
CDataType DataTypeFunc_Unary_InputOutputComplex(const CPos &, CDataType &operand) {
  operand.Complex = true;
  return operand;
}

CDataType DataTypeFunc_Unary_Bool(const CPos &, CDataType &) { return boolType(); }

CDataType DataTypeFunc_Unary_Double(const CPos &, CDataType &operand) {
  // Floating-point and fixed-point operands keep their type, so a single stays a single.
  // Everything else becomes a double and keeps its complexity.
  if (operand.Type != CDataType::DataType_Float && operand.Type != CDataType::DataType_Fixed) {
    const bool complex = operand.Complex;
    operand = CDataType::makeDouble();
    operand.Complex = complex;
  }
  return operand;
}

CDataType DataTypeFunc_Unary_Bitwise(const CPos &, CDataType &operand) {
  // Saved before the operand changes: a bitwise operation on a double runs in 64-bit integers, but
  // its result is still typed as a double.
  const CDataType r = operand;
  if (operand.Type == CDataType::DataType_Float)
    operand = int64Type();
  return r;
}

CDataType DataTypeFunc_Binary_Merge(const CPos &pos, CDataType &left, CDataType &right,
                                    ELanguage lang) {
  // The result type and the type to compute in are merged separately. An integer combined with a
  // double yields the integer type, but outside Scilab the operation itself runs in floating
  // point. Both merges need the original types, so left and right are overwritten last.
  const CDataType r = merge(pos, left, right, CDataType::TypeConv_Integer);
  const CDataType operands = merge(pos, left, right, languageMode(lang));
  left = right = operands;
  return r;
}

// Scilab's + of two strings joins them; strings here are arrays of char
// codes, whose sum would be a string of other codes. The program stops at the
// operator instead.
CDataType DataTypeFunc_Binary_Add(const CPos &pos, CDataType &left, CDataType &right,
                                  ELanguage lang) {
  if (lang == MatrixAST::Language_Scilab && left.Type == CDataType::DataType_Char &&
      right.Type == CDataType::DataType_Char)
    QTVError::Error.Raise(pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "A concatenation of strings by +"),
                          false);
  return DataTypeFunc_Binary_Merge(pos, left, right, lang);
}

// The operands take the result's type in every language. The truncating division needs this: an
// integer divided by a double must run as an integer division.
CDataType DataTypeFunc_Binary_MergeResult(const CPos &pos, CDataType &left, CDataType &right,
                                          ELanguage) {
  const CDataType r = merge(pos, left, right, CDataType::TypeConv_Integer);
  left = right = r;
  return r;
}

CDataType DataTypeFunc_Binary_MergeRealComplex(const CPos &pos, CDataType &left, CDataType &right,
                                               ELanguage lang) {
  const CDataType r = merge(pos, left, right, CDataType::TypeConv_Integer);
  CDataType operands = merge(pos, left, right, languageMode(lang));
  // Saved before the merged type overwrites them. A real factor thus stays real beside a complex
  // one instead of being widened with a zero imaginary part.
  const bool leftComplex = left.Complex, rightComplex = right.Complex;
  left = right = operands;
  left.Complex = leftComplex;
  right.Complex = rightComplex;
  return r;
}

CDataType DataTypeFunc_Binary_Complex(const CPos &pos, CDataType &left, CDataType &right,
                                      ELanguage lang) {
  CDataType r = merge(pos, left, right, CDataType::TypeConv_Integer);
  r.Complex = true;
  const CDataType operands = merge(pos, left, right, languageMode(lang));
  left = right = operands;
  return r;
}

// Integers of different classes compare by value (int8 -1 is less than
// uint8 0): the merged class would saturate one side, so they meet in a
// signed type wide enough for both. Against uint64 none is; that pair keeps
// the merged class.
CDataType DataTypeFunc_Binary_BoolMerge(const CPos &pos, CDataType &left, CDataType &right,
                                        ELanguage lang) {
  CDataType operands = merge(pos, left, right, languageMode(lang));
  // Operands marked as C are left out, since C compares by its own conversion rules.
  const bool ints = left.Type == CDataType::DataType_Int && right.Type == CDataType::DataType_Int &&
                    !left.CLanguage && !right.CLanguage;
  if (ints && left.Unsigned != right.Unsigned) {
    const CDataType &u = left.Unsigned ? left : right, &s = left.Unsigned ? right : left;
    // An unsigned type of n bits fits a signed one of 2n bits. int8 with uint8 meets in 16 bits,
    // int32 with uint8 in 32; uint64 would need 128 and fails the test below.
    const int bits = std::max<int>(s.Bits, 2 * u.Bits);
    if (bits <= 64)
      operands =
          CDataType().set(CDataType::DataType_Int, bits, false, left.Complex || right.Complex, -1);
  }
  // u and s refer to left and right, so the operands may be overwritten only after the width has
  // been found.
  left = right = operands;
  return boolType();
}

// Both operands are converted to truth values before the operation, whatever their types were.
CDataType DataTypeFunc_Binary_Bool(const CPos &, CDataType &left, CDataType &right, ELanguage) {
  left = right = boolType();
  return boolType();
}

CDataType DataTypeFunc_Binary_Bitwise(const CPos &pos, CDataType &left, CDataType &right,
                                      ELanguage) {
  const bool bothBool =
      left.Type == CDataType::DataType_Bool && right.Type == CDataType::DataType_Bool;
  // Two bools stay bool. Other pairs merge, and if that gives a floating-point type the operation
  // runs in 64-bit integers while the result keeps the floating-point type.
  CDataType r = bothBool ? boolType() : merge(pos, left, right, CDataType::TypeConv_Integer);
  left = right = r.Type == CDataType::DataType_Float ? int64Type() : r;
  return r;
}

CDataType DataTypeFunc_Binary_BitShift(const CPos &, CDataType &left, CDataType &right, ELanguage) {
  // The result has the type of the shifted value. The sides are not merged, so a wide shift count
  // does not widen the value.
  const CDataType r = left;
  if (!isIntLike(right))
    right = int32Type();
  if (!isIntLike(left))
    left = int64Type();
  return r;
}

// ---- Cast rules ----

bool DataTypeConv_Unary_Default(const CPos &, CDataType, const std::vector<CDataType> &, size_t) {
  return false;
}

bool DataTypeConv_Unary_TypeCast(const CPos &, CDataType result, const std::vector<CDataType> &,
                                 size_t index) {
  // Asks for a cast of the result and not of the operand. Complex results are excluded, as C
  // cannot cast to the complex structure.
  return index == ResultIndex && !result.Complex;
}

bool DataTypeConv_Binary_Default(const CPos &pos, CDataType result,
                                 const std::vector<CDataType> &operands, size_t index) {
  // Only the result may need a cast; operand conversions are handled elsewhere.
  if (index != ResultIndex)
    return false;
  if (result.Type == CDataType::DataType_Fixed)
    return true;
  QTV_ASSERT(operands.size() >= 2);
  // Compares the wanted type with the one C's arithmetic would give. If an int32 result is
  // computed from two doubles, C yields a double and a cast is needed.
  return result != merge(pos, operands[0], operands[1], CDataType::TypeConv_C);
}

bool DataTypeConv_Binary_None(const CPos &, CDataType, const std::vector<CDataType> &, size_t) {
  return false;
}

// True means round half away from zero, false means truncate, and no value means that the language
// sets no default. 3.7 becomes 4 by MATLAB's default and 3 by Scilab's. CastRound_Any may answer
// truncate because COpTypeCast chooses it for operands already known to be whole.
std::optional<bool> isCastRound(ELanguage lang, ECastRound mode) {
  switch (mode) {
  case CastRound_Default:
    if (lang == MatrixAST::Language_Matlab)
      return true;
    if (lang == MatrixAST::Language_Scilab)
      return false;
    return std::nullopt;
  case CastRound_Trunc:
  case CastRound_Any:
    return false;
  case CastRound_Round:
    return true;
  default:
    QTV_ASSERT(false);
  }
}

// For callers that need a definite answer: CastRound_Default is allowed just with MATLAB or
// Scilab.
bool isCastRoundAssert(ELanguage lang, ECastRound mode) {
  std::optional<bool> r = isCastRound(lang, mode);
  QTV_ASSERT(r.has_value() && "false");
  return *r;
}

// ---- Interval functions ----

valrangeinterval_t interval_power(valrangeinterval_t x, valrangeinterval_t y) {
  const double e = y.lower();
  // Only a single exponent is handled. The negated comparison also sends a NaN bound to the whole
  // range.
  if (!(e == y.upper()))
    return valrangeinterval_t::whole();
  // Only exponents that fit an int take the integer power; others (and the
  // conversion of huge values) go through exp and log.
  if (std::fabs(e) < 2147483648.0) {
    // The magnitude test makes this conversion well defined. The integer power also copes with a
    // negative base: -2 to 3 squared gives 0 to 9.
    const int n = (int)e;
    if ((double)n == e)
      return boost::numeric::pow(x, n);
  }
  // For an exponent of 0.5 the base 4 to 9 gives about 2 to 3.
  return boost::numeric::exp(boost::numeric::log(x) * valrangeinterval_t(e));
}

// Remainder for a dividend and divisor that are not negative, as a minus b times the truncated
// quotient. For 7 and 3 the quotient is 2, b times it 6, and 1 remains.
valrangeinterval_t interval_fmod_positive(valrangeinterval_t a, valrangeinterval_t b) {
  QTV_ASSERT(a.lower() >= 0 && b.lower() >= 0);
  const valrangeinterval_t q = interval_component<mytrunc>(a / b);
  const valrangeinterval_t p = b * q;
  if (boost::numeric::empty(a) || boost::numeric::empty(p))
    return valrangeinterval_t::empty();
  // Interval arithmetic treats a and p as unrelated, so the difference can be far too wide. For a
  // from 0 to 10 and b = 3 it is -9 to 10; cutting it to 0 up to b brings it back to 0 to 3.
  return boost::numeric::intersect(a - p, valrangeinterval_t(0.0, b.upper()));
}

valrangeinterval_t interval_fmod(valrangeinterval_t x, valrangeinterval_t y) {
  if (boost::numeric::empty(x) || boost::numeric::empty(y))
    return valrangeinterval_t::empty();
  // The sign of the divisor does not affect fmod, so its magnitude is enough and meets the
  // helper's precondition.
  const valrangeinterval_t ay = boost::numeric::abs(y);
  if (x.lower() >= 0)
    return interval_fmod_positive(x, ay);
  if (x.upper() <= 0)
    return -interval_fmod_positive(-x, ay);
  // A dividend on both sides of 0 is split there, and the negative half is mirrored. For -5 to 7
  // and divisor 3 the halves give 0 to 3 and -3 to 0, joined to -3 to 3.
  const valrangeinterval_t p = interval_fmod_positive(valrangeinterval_t(0.0, x.upper()), ay);
  const valrangeinterval_t n = interval_fmod_positive(valrangeinterval_t(0.0, -x.lower()), ay);
  // An empty half must not take part in the hull, so the other half is returned alone; if both are
  // empty, the result is empty.
  if (boost::numeric::empty(p))
    return -n;
  if (boost::numeric::empty(n))
    return p;
  return boost::numeric::hull(p, -n);
}

// ---- Modulo rules ----

double ValRangeModulo_Identical(const CValRange &r) { return r.Modulo; }

// Rounding leaves multiples of a whole step unchanged. A step of 0.5, or an unknown one, becomes
// 1.
double ValRangeModulo_Round(const CValRange &r) { return isWhole(r.Modulo) ? r.Modulo : 1; }

double ValRangeModulo_AddSub(const CValRange &l, const CValRange &r, const CDataType &) {
  // A multiple of 4 plus or minus a multiple of 6 is a multiple of 2, their greatest common
  // divisor.
  return keepApproximate(gcd_double(l.Modulo, r.Modulo), l.Modulo, r.Modulo);
}

double ValRangeModulo_Mul(const CValRange &l, const CValRange &r, const CDataType &) {
  // Multiples of 2 times multiples of 3 are multiples of 6; an unknown step on either side makes
  // the product unknown.
  return keepApproximate(l.Modulo * r.Modulo, l.Modulo, r.Modulo);
}

// Dividing by a point c divides the modulo; its sign does not matter, and
// no modulo follows from a division by 0.
double ValRangeModulo_Div(const CValRange &l, const CValRange &r, const CDataType &) {
  // The negated comparison also rejects a NaN bound.
  if (!(r.Lower == r.Upper) || r.Lower == 0)
    return kNaN;
  // The divisor itself is tested for exactness. A step of 1 divided by 0.01 computes as 100, but
  // 0.01 is approximate, so the result becomes unknown. Step 6 divided by -2 gives 3.
  return keepApproximate(std::fabs(l.Modulo / r.Lower), l.Modulo, r.Lower);
}

double ValRangeModulo_DivTrunc(const CValRange &l, const CValRange &r, const CDataType &result) {
  double m = ValRangeModulo_Div(l, r, result);
  // Truncated quotients are whole, so an unknown step or one below 1 becomes 1. A larger
  // fractional step, such as 6 / 4 = 1.5, is replaced in finishRange.
  if (isIntLike(result) && (std::isnan(m) || (m > 0 && m < 1)))
    m = 1;
  return m;
}

double ValRangeModulo_MinMax(const CValRange &l, const CValRange &r, const CDataType &) {
  // The result is one of the operands, so it is a multiple of any step that divides both.
  return gcd_double(l.Modulo, r.Modulo);
}

double ValRangeModulo_Rem(const CValRange &l, const CValRange &r, const CDataType &) {
  // The remainder is l minus a whole multiple of r, so a common divisor of both steps divides it
  // as well.
  return gcd_double(l.Modulo, r.Modulo);
}

double ValRangeModulo_Mod(const CValRange &l, const CValRange &r, const CDataType &) {
  return gcd_double(l.Modulo, r.Modulo);
}

// ---- Numeric helpers ----

namespace {
// From this magnitude on a double has no fractional bits, so there is nothing to round.
const double kTwo52 = 4503599627370496.0;
}

double myround(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= kTwo52)
    return x;
  // Returns a positive zero for small negative values, where std::round would give -0. Exactly
  // -0.5 is not caught here and rounds to -1.
  if (x > -0.5 && x < 0.5)
    return 0.0;
  return std::round(x);
}

double myceil(double x) { return std::isfinite(x) ? std::ceil(x) : x; }
double myfloor(double x) { return std::isfinite(x) ? std::floor(x) : x; }
double mytrunc(double x) { return std::isfinite(x) ? std::trunc(x) : x; }

double mysignum(double x) {
  if (x < 0)
    return -1;
  if (x > 0)
    return 1;
  // Zero keeps its sign and NaN stays NaN, since both fail the two comparisons.
  return x;
}

// NaN fails this comparison and the one in myisfinite, so it counts as neither infinite nor
// finite.
double myisinf(double x) { return std::fabs(x) > DBL_MAX ? 1 : 0; }
double myisnan(double x) { return std::isnan(x) ? 1 : 0; }
double myisfinite(double x) { return std::fabs(x) <= DBL_MAX ? 1 : 0; }

// NaN is ignored while the other operand is a number: NaN and 3 give 3. The result is NaN when
// both are.
double mymin(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return a < b ? a : b;
}

double mymax(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return a > b ? a : b;
}

// The integer overloads avoid a detour through double, which cannot represent every integer above
// 2^53.
int64_t mymin(int64_t a, int64_t b) { return a <= b ? a : b; }
int64_t mymax(int64_t a, int64_t b) { return a >= b ? a : b; }

double mylog2(double x) { return std::log2(x); }

double matlabmod(double x, double y) {
  // A zero divisor returns x itself, where the formula below would give NaN.
  if (y == 0)
    return x;
  // An infinite divisor keeps a finite x of its sign (0 * inf would be
  // NaN) and gives the divisor for one of the other sign, as the generated
  // helper's fmod does.
  if (std::isinf(y) && std::isfinite(x))
    return x == 0 || (x > 0) == (y > 0) ? x : y;
  // floor moves the quotient down, so the result has the divisor's sign. For -7 and 3 the quotient
  // becomes -3 and the result -7 + 9 = 2.
  return x - myfloor(x / y) * y;
}

int64_t matlabimod(int64_t a, int64_t b) {
  if (b == 0)
    return a;
  if (b == -1) // INT64_MIN % -1 overflows in C
    return 0;
  const int64_t r = a % b;
  // C's remainder has the sign of a, so it is shifted by b where the signs differ: -7 and 3 give
  // -1, then 2; 7 and -3 give 1, then -2. The sum cannot overflow, as r and b have opposite signs.
  if (r != 0 && (b <= 0) != (a < 0))
    return r + b;
  return r;
}

int64_t matlabirem(int64_t a, int64_t b) {
  // A divisor of -1 leaves no remainder, and handling it here avoids the overflow of INT64_MIN %
  // -1.
  if (b == 0 || b == -1)
    return 0;
  return a % b;
}

int64_t myintdiv(int64_t a, int64_t b) {
  // A zero divisor has no integer result, so it is reported to the caller by an exception.
  if (b == 0)
    throw std::overflow_error("Divide by zero exception");
  if (a == std::numeric_limits<int64_t>::min() && b == -1)
    return std::numeric_limits<int64_t>::max(); // saturates, as MATLAB does
  // Truncates toward zero: -7 / 2 is -3.
  return a / b;
}

int64_t myimod(int64_t a, int64_t b) {
  if (b == 0)
    throw std::overflow_error("Divide by zero exception");
  if (b == -1)
    return 0;
  return a % b;
}

// Gives the comparison to use when the operands change places: a < b equals b > a. This is not the
// negation, which would be >=. The argument must be one of the six comparison entries, as it is
// matched by address.
CBinaryOp *CompareSwapDirection(const CBinaryOp *op) {
  if (op == Equal || op == NotEqual)
    return const_cast<CBinaryOp *>(op);
  if (op == Less)
    return Greater;
  if (op == Greater)
    return Less;
  if (op == LessEqual)
    return GreaterEqual;
  if (op == GreaterEqual)
    return LessEqual;
  QTV_ASSERT(!"CompareSwapDirection: not a comparison");
}

} // namespace ScalarOperators

// ---- Interval helpers in the global namespace ----

int64_t shift_left(int64_t a, int64_t n) {
  // Shifting a 64-bit value by a count outside 0 to 63 is undefined, so it is refused with an
  // exception.
  if (n < 0 || n > 63)
    throw std::out_of_range("shift count");
  // The unsigned type lets bits move into and past the sign position without signed overflow.
  return (int64_t)((uint64_t)a << n);
}

int64_t shift_right(int64_t a, int64_t n) {
  if (n < 0 || n > 63)
    throw std::out_of_range("shift count");
  const uint64_t u = (uint64_t)a;
  // Shifts copies of the sign bit in without relying on how the compiler shifts negative numbers.
  // For -8 and 1 the complement is 7, shifted 3, and its complement is -4.
  return a < 0 ? (int64_t) ~(~u >> n) : (int64_t)(u >> n);
}

namespace {
// s tells whether the comparison holds for all pairs of values, t whether it holds for some. Both
// true give 1, both false 0, and false with true the undecided range 0 to 1.
valrangeinterval_t zeroOne(bool s, bool t) {
  return valrangeinterval_t(std::min<double>(s, t), std::max<double>(s, t));
}
} // namespace

valrangeinterval_t interval_equal_to::operator()(valrangeinterval_t x, valrangeinterval_t y) const {
  // As a lower bound does not exceed its upper one, both equalities can hold only if x and y are
  // the same single point. Equal but wider ranges stay undecided.
  if (x.lower() == y.upper() && x.upper() == y.lower())
    return valrangeinterval_t(1.0);
  if (x.upper() >= y.lower() && y.upper() >= x.lower())
    return valrangeinterval_t(0.0, 1.0);
  return valrangeinterval_t(0.0);
}

valrangeinterval_t interval_not_equal_to::operator()(valrangeinterval_t x,
                                                     valrangeinterval_t y) const {
  // Disjoint ranges can share no value, so the operands certainly differ.
  if (y.lower() > x.upper() || x.lower() > y.upper())
    return valrangeinterval_t(1.0);
  if (x.lower() == y.upper() && x.upper() == y.lower())
    return valrangeinterval_t(0.0);
  return valrangeinterval_t(0.0, 1.0);
}

valrangeinterval_t interval_less::operator()(valrangeinterval_t x, valrangeinterval_t y) const {
  // For x from 1 to 3, y from 4 to 5 is certainly greater and gives 1; y from 2 to 5 gives 0 to 1;
  // y from 0 to 1 gives 0.
  return zeroOne(y.lower() > x.upper(), y.upper() > x.lower());
}

valrangeinterval_t interval_less_equal::operator()(valrangeinterval_t x,
                                                   valrangeinterval_t y) const {
  // Touching bounds count here: x from 1 to 2 and y from 2 to 3 give a certain 1, where
  // interval_less leaves it open.
  return zeroOne(y.lower() >= x.upper(), y.upper() >= x.lower());
}

valrangeinterval_t interval_greater::operator()(valrangeinterval_t x, valrangeinterval_t y) const {
  return zeroOne(x.lower() > y.upper(), x.upper() > y.lower());
}

valrangeinterval_t interval_greater_equal::operator()(valrangeinterval_t x,
                                                      valrangeinterval_t y) const {
  return zeroOne(x.lower() >= y.upper(), x.upper() >= y.lower());
}

// ---- The table, built in order before the program entry ----

namespace ScalarOperators {
namespace {

using C = std::complex<double>;
using I = valrangeinterval_t;

template <class T> T neg(T x) { return -x; }
I intervalNeg(I x) { return -x; }
// NaN is not equal to 0, so its negation is 0.
double logicalNotD(double x) { return x == 0 ? 1 : 0; }
int64_t logicalNotI(int64_t x) { return x == 0 ? 1 : 0; }
int64_t bitNot(int64_t x) { return ~x; }
C complexConj(const C &c) { return std::conj(c); }
C mycomplexswap(const C &c) { return C(c.imag(), c.real()); }

// A whole real exponent multiplies by repeated squaring, as the generated
// helper does, so that (1i)^2 is -1 exactly; a negative one divides 1 by
// the power with the division's scaling. Any other power is std::pow's.
C complexPow(const C &a, const C &b) {
  const double p = b.real();
  // The negated comparison sends NaN and infinite exponents to std::pow. The limit also makes the
  // conversion to unsigned long below exact.
  if (b.imag() != 0 || p != std::floor(p) || !(std::fabs(p) <= 2147483647.0))
    return std::pow(a, b);
  double zr = 1.0, zi = 0.0, br = a.real(), bi = a.imag(), t;
  // z collects the result and b holds the current square of a. For (1i)^2 the lowest bit is 0, b
  // becomes -1, and the next bit multiplies it into z: exactly -1. An exponent of 0 skips the loop
  // and leaves 1.
  for (unsigned long n = (unsigned long)std::fabs(p); n != 0;) {
    if (n & 1ul) {
      // Held in t because the new imaginary part still needs the old zr; the squaring below does
      // the same for br.
      t = zr * br - zi * bi;
      zi = zr * bi + zi * br;
      zr = t;
    }
    n >>= 1;
    // After the last bit no further square is used, so none is computed.
    if (n != 0) {
      t = br * br - bi * bi;
      bi = 2.0 * br * bi;
      br = t;
    }
  }
  if (p >= 0)
    return C(zr, zi);
  // A zero power has no finite reciprocal: the real part becomes infinite and the imaginary part
  // NaN.
  if (zr == 0 && zi == 0)
    return C(1.0 / zr, 0.0 / zi);
  // Computes 1 / z scaled by the larger part, so the squares of the parts, which could overflow,
  // are not formed. For 3 + 4i the second branch applies: t is 0.75, w is 6.25, and the result is
  // 0.12 - 0.16i.
  if (std::fabs(zr) >= std::fabs(zi)) {
    t = zi / zr;
    const double w = zr + zi * t;
    return C(1.0 / w, -t / w);
  }
  t = zr / zi;
  const double w = zr * t + zi;
  return C(t / w, -1.0 / w);
}

// The C library's double functions, as plain function pointers.
double dsqrt(double x) { return std::sqrt(x); }
double dfabs(double x) { return std::fabs(x); }
double dlog(double x) { return std::log(x); }
double dlog10(double x) { return std::log10(x); }
double dexp(double x) { return std::exp(x); }

// Fills the two slots the constructor has no parameters for. A null function leaves its slot
// empty, and the default cast rule stays in place.
CUnaryOp unary(const char *name, const char *syntax, EExpComplexity cx, CUnaryOp::datatypefunc_t dt,
               CUnaryOp::funcdouble_t fd, CUnaryOp::funcint_t fi, CUnaryOp::funcinterval_t fv,
               CUnaryOp::funccomplex_t fc, CUnaryOp::valrangemodulo_t vm) {
  CUnaryOp op(name, syntax, cx, std::move(dt), std::move(fd), std::move(fi), std::move(fv));
  op.FuncComplex = std::move(fc);
  op.ValRangeModulo = std::move(vm);
  return op;
}

// An elementary function: real, complex and interval images.
CUnaryOp elementary(const char *name, double (*fd)(double), CUnaryOp::funccomplex_t fc,
                    CUnaryOp::funcinterval_t fv) {
  // The temporary string lives until the call ends, and the entry keeps its own copy of the text.
  // No modulo rule is passed, because the results of such functions follow no step.
  return unary(name, (std::string(name) + "$out_floatsuffix").c_str(), 10,
               DataTypeFunc_Unary_Double, fd, nullptr, std::move(fv), std::move(fc), nullptr);
}

// The bounds of a range may round differently from a value (no negative zero).
CUnaryOp rounding(const char *name, double (*f)(double), double (*bound)(double) = nullptr) {
  // Mapping the two bounds is enough to map a range, since a rounding function does not decrease:
  // 1.2 to 2.7 under floor gives 1 to 2.
  if (!bound)
    bound = f;
  return unary(
      name, (std::string(name) + "$out_floatsuffix").c_str(), 5, DataTypeFunc_Unary_Identical, f,
      identical<int64_t>, [bound](I x) { return I(bound(x.lower()), bound(x.upper())); }, nullptr,
      ValRangeModulo_Round);
}

// A value rounded to zero keeps its sign, as C's round does: 1/round(-0.4) is -Inf.
double roundKeepSign(double x) { return std::copysign(ScalarOperators::myround(x), x); }

CBinaryOp binary(const char *name, const char *syntax, EExpComplexity cx, bool commutative,
                 EShortCircuit sc, CRightLeftElement *neutral, CRightLeftElement *zero,
                 double zeroValue, CBinaryOp::datatypefunc_t dt, CBinaryOp::funcdouble_t fd,
                 CBinaryOp::funcint_t fi, CBinaryOp::funcinterval_t fv,
                 CBinaryOp::funccomplex_t fc = nullptr, CBinaryOp::valrangemodulo_t vm = nullptr,
                 datatypeconv_t conv = nullptr) {
  // The cast rule is replaced only on request; otherwise the one set by the constructor stays.
  CBinaryOp op(name, syntax, cx, commutative, sc, neutral, zero, zeroValue, std::move(dt),
               std::move(fd), std::move(fi), std::move(fv));
  op.FuncComplex = std::move(fc);
  op.ValRangeModulo = std::move(vm);
  if (conv)
    op.DataTypeConv = std::move(conv);
  return op;
}

// A comparison: 1 or 0, merged operands, no cast.
template <class Cmp, class IntervalCmp, bool HasComplex>
CBinaryOp comparison(const char *name, const char *syntax, bool commutative) {
  // Stays empty for the ordering comparisons. Complex numbers have no order, so std::less on them
  // would not compile, and if constexpr keeps that code out.
  CBinaryOp::funccomplex_t fc;
  if constexpr (HasComplex)
    fc = [](const C &a, const C &b) { return C(Cmp()(a, b) ? 1.0 : 0.0); };
  return binary(
      name, syntax, 1, commutative, EShortCircuit::None, &RLE_None, &RLE_None, 0.0,
      DataTypeFunc_Binary_BoolMerge, [](double a, double b) { return Cmp()(a, b) ? 1.0 : 0.0; },
      nullptr, IntervalCmp(), fc, nullptr, DataTypeConv_Binary_None);
}

CBinaryOp logical(const char *name, const char *syntax, EShortCircuit sc, bool isAnd) {
  // For "and" a nonzero constant is neutral and 0 forces 0; for "or" the roles swap and a nonzero
  // constant forces 1, as in x || 5. The casts give both branches of the conditional a common
  // pointer type.
  return binary(
      name, syntax, 1, true, sc, isAnd ? (CRightLeftElement *)&RLE_Not0 : &RLE_0,
      isAnd ? (CRightLeftElement *)&RLE_0 : &RLE_Not0, isAnd ? 0.0 : 1.0, DataTypeFunc_Binary_Bool,
      [isAnd](double a, double b) {
        return (isAnd ? (a != 0 && b != 0) : (a != 0 || b != 0)) ? 1.0 : 0.0;
      },
      nullptr, nullptr, nullptr, nullptr, DataTypeConv_Binary_None);
}

// Without a double function or an interval function, these operators work on integers alone and
// have no known bounds.
CBinaryOp bitwise(const char *name, const char *syntax, CRightLeftElement *neutral,
                  CRightLeftElement *zero, double zeroValue, CBinaryOp::funcint_t fi) {
  CBinaryOp op = binary(name, syntax, 1, true, EShortCircuit::None, neutral, zero, zeroValue,
                        DataTypeFunc_Binary_Bitwise, nullptr, std::move(fi), nullptr);
  op.bIntegerOperands = true;
  return op;
}

// A shift by 0 returns the value and a shifted 0 stays 0. Both hold for one side only, hence the
// one-sided descriptors.
CBinaryOp bitshift(const char *name, const char *syntax, CRightLeftElement *neutral,
                   CRightLeftElement *zero, CBinaryOp::funcint_t fi) {
  CBinaryOp op = binary(name, syntax, 1, false, EShortCircuit::None, neutral, zero, 0.0,
                        DataTypeFunc_Binary_BitShift, nullptr, std::move(fi), nullptr);
  op.bIntegerOperands = true;
  return op;
}

template <class F> auto complexWrap(F f) {
  return [f](const C &c) { return f(c); };
}

} // namespace

// Order 1 to 71: the unary and binary operators interleave.
CUnaryOp Inst_Negate = [] {
  // The lambda runs at once and lets the entry be completed with a flag that the unary helper does
  // not take.
  CUnaryOp op = unary(
      "neg", "-", 1, DataTypeFunc_Unary_Negate, neg<double>, neg<int64_t>, intervalNeg,
      [](const C &c) { return -c; }, ValRangeModulo_Identical);
  op.bCastFixedPointResult = true;
  return op;
}();
CUnaryOp Inst_Identical =
    unary("identical", " ", 0, DataTypeFunc_Unary_Identical, identical<double>, identical<int64_t>,
          identical<I>, identical<C>, ValRangeModulo_Identical);
CUnaryOp Inst_Floor = rounding("floor", myfloor);
CUnaryOp Inst_Ceil = rounding("ceil", myceil);
// Values and bounds round through different functions: a value of -0.4 becomes -0, while a bound
// becomes plain 0.
CUnaryOp Inst_Round = rounding("round", roundKeepSign, myround);
CUnaryOp Inst_Trunc = rounding("trunc", mytrunc);
CUnaryOp Inst_Sqrt = elementary("sqrt", dsqrt, complexWrap([](const C &c) { return std::sqrt(c); }),
                                [](I x) { return boost::numeric::sqrt(x); });
// Taking the magnitude keeps a value a multiple of the same step.
CUnaryOp Inst_Abs = unary(
    "abs", "", 1, DataTypeFunc_Unary_Abs, dfabs, nullptr,
    [](I x) { return boost::numeric::abs(x); }, nullptr, ValRangeModulo_Identical);
// No interval function is given, so the range of a logarithm stays unknown.
CUnaryOp Inst_Log =
    elementary("log", dlog, complexWrap([](const C &c) { return std::log(c); }), nullptr);
CUnaryOp Inst_Log10 =
    elementary("log10", dlog10, complexWrap([](const C &c) { return std::log10(c); }), nullptr);
CUnaryOp Inst_Log2 = elementary("log2", mylog2, nullptr, nullptr);
CUnaryOp Inst_Exp = elementary("exp", dexp, complexWrap([](const C &c) { return std::exp(c); }),
                               [](I x) { return boost::numeric::exp(x); });
CUnaryOp Inst_Signum = unary("signum", "", 5, DataTypeFunc_Unary_Identical, mysignum, nullptr,
                             nullptr, nullptr, nullptr);
CUnaryOp_Classify Inst_IsInf("isinf", myisinf);
CUnaryOp_Classify Inst_IsNan("isnan", myisnan);
CUnaryOp_Classify Inst_IsFinite("isfinite", myisfinite);
CUnaryOp Inst_LogicalNot = unary("logical_not", "!", 1, DataTypeFunc_Unary_Bool, logicalNotD,
                                 logicalNotI, nullptr, nullptr, nullptr);
CBinaryOp Inst_Add = binary(
    "add", "+", 1, true, EShortCircuit::None, &RLE_0, &RLE_None, 0.0, DataTypeFunc_Binary_Add,
    [](double a, double b) { return a + b; }, nullptr, [](I a, I b) { return a + b; },
    [](const C &a, const C &b) { return a + b; }, ValRangeModulo_AddSub);
// Not commutative and neutral only on the right: 0 - x must not be reduced to x.
CBinaryOp Inst_Sub = binary(
    "sub", "-", 1, false, EShortCircuit::None, &RLE_Right0, &RLE_None, 0.0,
    DataTypeFunc_Binary_Merge, [](double a, double b) { return a - b; }, nullptr,
    [](I a, I b) { return a - b; }, [](const C &a, const C &b) { return a - b; },
    ValRangeModulo_AddSub);
// 0 is entered as deciding the product on both sides, but isZeroElement accepts it only for
// integer or bool operands.
CBinaryOp Inst_Mul = binary(
    "mul", "*", 1, true, EShortCircuit::None, &RLE_1, &RLE_0, 0.0,
    DataTypeFunc_Binary_MergeRealComplex, [](double a, double b) { return a * b; }, nullptr,
    [](I a, I b) { return a * b; }, [](const C &a, const C &b) { return a * b; },
    ValRangeModulo_Mul);
// An exponent of 1 returns the base and an exponent of 0 gives 1. The latter needs no integer
// restriction, since C's pow gives 1 even for NaN^0.
CBinaryOp Inst_Pow = binary(
    "pow", "pow$out_floatsuffix", 10, false, EShortCircuit::None, &RLE_Right1, &RLE_Right0, 1.0,
    DataTypeFunc_Binary_Merge, [](double a, double b) { return std::pow(a, b); }, nullptr,
    interval_power, complexPow);
CBinaryOp Inst_Equal = comparison<std::equal_to<>, interval_equal_to, true>("equal", "==", true);
CBinaryOp Inst_NotEqual =
    comparison<std::not_equal_to<>, interval_not_equal_to, true>("not_equal", "!=", true);
CBinaryOp Inst_Less = comparison<std::less<>, interval_less, false>("less", "<", false);
CBinaryOp Inst_LessEqual =
    comparison<std::less_equal<>, interval_less_equal, false>("less_equal", "<=", false);
CBinaryOp Inst_Greater = comparison<std::greater<>, interval_greater, false>("greater", ">", false);
CBinaryOp Inst_GreaterEqual =
    comparison<std::greater_equal<>, interval_greater_equal, false>("greater_equal", ">=", false);
// The strict forms have no C syntax, because && and || may skip their right operand.
CBinaryOp Inst_LogicalAnd_Strict = logical("logical_and_strict", "", EShortCircuit::None, true);
CBinaryOp Inst_LogicalOr_Strict = logical("logical_or_strict", "", EShortCircuit::None, false);
CBinaryOp Inst_LogicalAnd_SC = logical("logical_and_sc", "&&", EShortCircuit::Conditional, true);
CBinaryOp Inst_LogicalOr_SC = logical("logical_or_sc", "||", EShortCircuit::Conditional, false);
// 0 decides the result; the neutral value, all bits set, has no descriptor.
CBinaryOp Inst_BitAnd =
    bitwise("bitand", "&", &RLE_None, &RLE_0, 0.0, [](int64_t a, int64_t b) { return a & b; });
CBinaryOp Inst_BitOr =
    bitwise("bitor", "|", &RLE_0, &RLE_None, 1.0, [](int64_t a, int64_t b) { return a | b; });
CBinaryOp Inst_BitXor =
    bitwise("bitxor", "^", &RLE_None, &RLE_None, 0.0, [](int64_t a, int64_t b) { return a ^ b; });
CBinaryOp Inst_BitRShift = bitshift("bitrshift", ">>", &RLE_Right0, &RLE_Left0, shift_right);
// Takes a finished shift entry and wraps it in the subclass.
CBinaryOp_LShift Inst_BitLShift(bitshift("bitlshift", "<<", &RLE_Right0, &RLE_Left0, shift_left));
CUnaryOp Inst_BitNeg = [] {
  CUnaryOp op = unary("bitneg", "~", 1, DataTypeFunc_Unary_Bitwise, nullptr, bitNot, nullptr,
                      nullptr, nullptr);
  op.bIntegerOperands = true;
  return op;
}();
// This entry and the next three have neither C syntax nor an evaluation function: they are written
// as helper calls and supply no value for folding.
CBinaryOp Inst_BitShift = bitshift("bitshift", "", &RLE_Right0, &RLE_Left0, nullptr);
CBinaryOp Inst_BitGet = bitshift("bitget", "", &RLE_None, &RLE_None, nullptr);
CBinaryOp Inst_BitSet = bitshift("bitset", "", &RLE_None, &RLE_None, nullptr);
CBinaryOp Inst_BitClr = bitshift("bitclr", "", &RLE_None, &RLE_None, nullptr);
// The lambdas choose between the double and integer overloads of mymin, whose bare name would be
// ambiguous.
CBinaryOp Inst_Min = binary(
    "min", "", 1, true, EShortCircuit::None, &RLE_None, &RLE_None, 0.0, DataTypeFunc_Binary_Merge,
    [](double a, double b) { return mymin(a, b); },
    [](int64_t a, int64_t b) { return mymin(a, b); },
    [](I a, I b) { return boost::numeric::min(a, b); }, nullptr, ValRangeModulo_MinMax);
CBinaryOp Inst_Max = binary(
    "max", "", 1, true, EShortCircuit::None, &RLE_None, &RLE_None, 0.0, DataTypeFunc_Binary_Merge,
    [](double a, double b) { return mymax(a, b); },
    [](int64_t a, int64_t b) { return mymax(a, b); },
    [](I a, I b) { return boost::numeric::max(a, b); }, nullptr, ValRangeModulo_MinMax);
// Integers fold with myintdiv, which throws for a zero divisor, while doubles use the ordinary
// quotient with its infinities and NaN.
CBinaryOp Inst_DivTrunc =
    binary("divtrunc", "/", 3, false, EShortCircuit::None, &RLE_Right1, &RLE_Left0, 0.0,
           DataTypeFunc_Binary_MergeResult, quotient, myintdiv, intervalQuotient, complexQuotient,
           ValRangeModulo_DivTrunc);
CBinaryOp_DivRound Inst_DivRound;
CBinaryOp_Rem Inst_Rem;
CBinaryOp_CRem Inst_CRem;
CBinaryOp_Mod Inst_Mod;
CBinaryOp_Complex Inst_Complex;
// A real value is its own conjugate, so only the complex function changes anything.
CUnaryOp Inst_Conj = unary("conj", " ", 1, DataTypeFunc_Unary_Identical, identical<double>,
                           identical<int64_t>, identical<I>, complexConj, ValRangeModulo_Identical);
// Swaps the two parts, so 1 + 2i becomes 2 + 1i. Its type rule makes the operand complex first,
// hence no real or integer function.
CUnaryOp Inst_ComplexSwap =
    unary("complexswap", " ", 1, DataTypeFunc_Unary_InputOutputComplex, nullptr, nullptr,
          identical<I>, mycomplexswap, ValRangeModulo_Identical);
// These must pass realPart and imagPart themselves, as the constructor compares the address.
CUnaryOp_RealImag Inst_Real("real", "r", realPart);
CUnaryOp_RealImag Inst_Imag("imag", "i", imagPart);
CUnaryOp_ComplexReal Inst_ComplexReal;
CUnaryOp_ComplexImag Inst_ComplexImag;
// The interval function accounts for turning points inside the range, so this does not simply map
// the two bounds.
CUnaryOp Inst_Sin = elementary(
    "sin", [](double x) { return std::sin(x); },
    complexWrap([](const C &c) { return std::sin(c); }),
    [](I x) { return boost::numeric::sin(x); });
CUnaryOp Inst_Cos = elementary(
    "cos", [](double x) { return std::cos(x); },
    complexWrap([](const C &c) { return std::cos(c); }),
    [](I x) { return boost::numeric::cos(x); });
CUnaryOp Inst_Tan = elementary(
    "tan", [](double x) { return std::tan(x); },
    complexWrap([](const C &c) { return std::tan(c); }),
    [](I x) { return boost::numeric::tan(x); });
CUnaryOp Inst_ASin = elementary(
    "asin", [](double x) { return std::asin(x); },
    complexWrap([](const C &c) { return std::asin(c); }),
    [](I x) { return boost::numeric::asin(x); });
CUnaryOp Inst_ACos = elementary(
    "acos", [](double x) { return std::acos(x); },
    complexWrap([](const C &c) { return std::acos(c); }),
    [](I x) { return boost::numeric::acos(x); });
CUnaryOp Inst_ATan = elementary(
    "atan", [](double x) { return std::atan(x); },
    complexWrap([](const C &c) { return std::atan(c); }),
    [](I x) { return boost::numeric::atan(x); });
CUnaryOp Inst_SinH = elementary(
    "sinh", [](double x) { return std::sinh(x); },
    complexWrap([](const C &c) { return std::sinh(c); }),
    [](I x) { return boost::numeric::sinh(x); });
CUnaryOp Inst_CosH = elementary(
    "cosh", [](double x) { return std::cosh(x); },
    complexWrap([](const C &c) { return std::cosh(c); }),
    [](I x) { return boost::numeric::cosh(x); });
CUnaryOp Inst_TanH = elementary(
    "tanh", [](double x) { return std::tanh(x); },
    complexWrap([](const C &c) { return std::tanh(c); }),
    [](I x) { return boost::numeric::tanh(x); });
// The inverse hyperbolic functions come without an interval function, so their results have no
// known bounds.
CUnaryOp Inst_ASinH = elementary(
    "asinh", [](double x) { return std::asinh(x); },
    complexWrap([](const C &c) { return std::asinh(c); }), nullptr);
CUnaryOp Inst_ACosH = elementary(
    "acosh", [](double x) { return std::acosh(x); },
    complexWrap([](const C &c) { return std::acosh(c); }), nullptr);
CUnaryOp Inst_ATanH = elementary(
    "atanh", [](double x) { return std::atanh(x); },
    complexWrap([](const C &c) { return std::atanh(c); }), nullptr);
// Neither an interval nor a modulo rule is given, so nothing is known about the result's range.
CBinaryOp Inst_ATan2 = binary(
    "atan2", "atan2$out_floatsuffix", 10, false, EShortCircuit::None, &RLE_None, &RLE_None, 0.0,
    DataTypeFunc_Binary_Merge, [](double a, double b) { return std::atan2(a, b); }, nullptr,
    nullptr);
CUnaryOp Inst_ErF = elementary(
    "erf", [](double x) { return std::erf(x); }, nullptr, nullptr);
CUnaryOp Inst_ErFC = elementary(
    "erfc", [](double x) { return std::erfc(x); }, nullptr, nullptr);
CUnaryOp_TypeCast Inst_TypeCast;

// The pointers hold addresses fixed before any initialiser runs, but the entries themselves are
// usable only after this file's static initialisation. Code elsewhere tests operators against
// these pointers, so they must not be redirected or the entries copied.
CUnaryOp *Negate = &Inst_Negate;
CUnaryOp *Identical = &Inst_Identical;
CUnaryOp *Floor = &Inst_Floor;
CUnaryOp *Ceil = &Inst_Ceil;
CUnaryOp *Round = &Inst_Round;
CUnaryOp *Trunc = &Inst_Trunc;
CUnaryOp *Sqrt = &Inst_Sqrt;
CUnaryOp *Abs = &Inst_Abs;
CUnaryOp *Log = &Inst_Log;
CUnaryOp *Log10 = &Inst_Log10;
CUnaryOp *Log2 = &Inst_Log2;
CUnaryOp *Exp = &Inst_Exp;
CUnaryOp *Signum = &Inst_Signum;
CUnaryOp *IsInf = &Inst_IsInf;
CUnaryOp *IsNan = &Inst_IsNan;
CUnaryOp *IsFinite = &Inst_IsFinite;
CUnaryOp *LogicalNot = &Inst_LogicalNot;
CBinaryOp *Add = &Inst_Add;
CBinaryOp *Sub = &Inst_Sub;
CBinaryOp *Mul = &Inst_Mul;
CBinaryOp *Pow = &Inst_Pow;
CBinaryOp *Equal = &Inst_Equal;
CBinaryOp *NotEqual = &Inst_NotEqual;
CBinaryOp *Less = &Inst_Less;
CBinaryOp *LessEqual = &Inst_LessEqual;
CBinaryOp *Greater = &Inst_Greater;
CBinaryOp *GreaterEqual = &Inst_GreaterEqual;
CBinaryOp *LogicalAndStrict = &Inst_LogicalAnd_Strict;
CBinaryOp *LogicalOrStrict = &Inst_LogicalOr_Strict;
CBinaryOp *LogicalAndSC = &Inst_LogicalAnd_SC;
CBinaryOp *LogicalOrSC = &Inst_LogicalOr_SC;
CBinaryOp *BitAnd = &Inst_BitAnd;
CBinaryOp *BitOr = &Inst_BitOr;
CBinaryOp *BitXor = &Inst_BitXor;
CBinaryOp *BitRShift = &Inst_BitRShift;
CBinaryOp *BitLShift = &Inst_BitLShift;
CUnaryOp *BitNeg = &Inst_BitNeg;
CBinaryOp *BitShift = &Inst_BitShift;
CBinaryOp *BitGet = &Inst_BitGet;
CBinaryOp *BitSet = &Inst_BitSet;
CBinaryOp *BitClr = &Inst_BitClr;
CBinaryOp *Min = &Inst_Min;
CBinaryOp *Max = &Inst_Max;
CBinaryOp *DivTrunc = &Inst_DivTrunc;
// Entries of a subclass keep their own pointer type, which gives access to the subclass and still
// converts to the base for comparisons.
CBinaryOp_DivRound *DivRound = &Inst_DivRound;
CBinaryOp_Rem *Rem = &Inst_Rem;
CBinaryOp_CRem *CRem = &Inst_CRem;
CBinaryOp_Mod *Mod = &Inst_Mod;
CBinaryOp_Complex *Complex = &Inst_Complex;
CUnaryOp *Conj = &Inst_Conj;
CUnaryOp *ComplexSwap = &Inst_ComplexSwap;
CUnaryOp_RealImag *Real = &Inst_Real;
CUnaryOp_RealImag *Imag = &Inst_Imag;
CUnaryOp_ComplexReal *ComplexReal = &Inst_ComplexReal;
CUnaryOp_ComplexImag *ComplexImag = &Inst_ComplexImag;
CUnaryOp *Sin = &Inst_Sin;
CUnaryOp *Cos = &Inst_Cos;
CUnaryOp *Tan = &Inst_Tan;
CUnaryOp *ASin = &Inst_ASin;
CUnaryOp *ACos = &Inst_ACos;
CUnaryOp *ATan = &Inst_ATan;
CUnaryOp *SinH = &Inst_SinH;
CUnaryOp *CosH = &Inst_CosH;
CUnaryOp *TanH = &Inst_TanH;
CUnaryOp *ASinH = &Inst_ASinH;
CUnaryOp *ACosH = &Inst_ACosH;
CUnaryOp *ATanH = &Inst_ATanH;
CBinaryOp *ATan2 = &Inst_ATan2;
CUnaryOp *ErF = &Inst_ErF;
CUnaryOp *ErFC = &Inst_ErFC;
// COpTypeCast writes its plain C casts through this entry and also names it as the dependency for
// helper functions.
CUnaryOp_TypeCast *TypeCast = &Inst_TypeCast;

} // namespace ScalarOperators
