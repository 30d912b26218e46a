// Scalar operator objects: every elementary operation exists once, as data
// (name, C text, cost, typing and cast rules, constant evaluation, value
// ranges, neutral and zero elements), referenced everywhere by pointer.
#pragma once

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/ValRange.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCompileContext;
struct SOutToken;
// Header or source file being written (0 header, 1 source).
enum ECFileType : int32_t;

namespace MatrixAST {
class CComplexConstant;
class CConstantReal;
class CExpression;
} // namespace MatrixAST

namespace ScalarOperators {

// Cost weight of one application in generated code.
using EExpComplexity = int32_t;

enum class EShortCircuit : int32_t {
  None = 0,        // both operands are always evaluated
  Conditional = 1, // the right operand only when the left does not decide
};

// Rounding of a conversion to an integer type.
enum ECastRound : int32_t {
  CastRound_Default = 0, // MATLAB rounds, Scilab truncates
  CastRound_Trunc = 1,
  CastRound_Round = 2,
  CastRound_Any = 3, // the value is integral: treated as truncation
};

// The index that names the result in a cast rule.
constexpr size_t ResultIndex = std::numeric_limits<size_t>::max();

// Which constant operand values are neutral or absorbing; side 0 is the left
// operand, 1 the right one.
class CRightLeftElement {
public:
  virtual bool isElement(size_t side, double value) const = 0;

protected:
  ~CRightLeftElement() = default;
};

class CRightLeftElement_None : public CRightLeftElement {
public:
  bool isElement(size_t side, double value) const override { return false; }
};

class CRightLeftElement_Const : public CRightLeftElement {
public:
  bool bDefined[2];
  double Value[2];
  CRightLeftElement_Const(bool leftDefined, double left, bool rightDefined, double right)
      : bDefined{leftDefined, rightDefined}, Value{left, right} {}
  // Ordered comparison: NaN never matches.
  bool isElement(size_t side, double value) const override {
    return bDefined[side] && value == Value[side];
  }
};

class CRightLeftElement_NotConst : public CRightLeftElement {
public:
  double Value[2];
  CRightLeftElement_NotConst(double left, double right) : Value{left, right} {}
  // NaN counts as different.
  bool isElement(size_t side, double value) const override { return !(value == Value[side]); }
};

extern CRightLeftElement_None RLE_None;
extern CRightLeftElement_Const RLE_0;
extern CRightLeftElement_Const RLE_1;
extern CRightLeftElement_Const RLE_Right0;
extern CRightLeftElement_Const RLE_Right1;
extern CRightLeftElement_Const RLE_Left0;
extern CRightLeftElement_NotConst RLE_Not0;

class COp;

// A helper function the C output must generate.
struct SGenerateFuncDep {
  const COp *Op = nullptr;
  CDataType Result;
  std::vector<CDataType> Operands;
};

using token_t = std::shared_ptr<SOutToken>;
using datatypeconv_t =
    std::function<bool(const MatrixAST::CPos &, CDataType, const std::vector<CDataType> &, size_t)>;

// The objects live for the whole run and are never deleted through a base.
class COp {
public:
  std::string Name;
  std::string CSyntax; // operator token, C function name, " " or ""
  EExpComplexity Complexity = 1;
  datatypeconv_t DataTypeConv;
  bool bCastFixedPointResult = false;
  // C has no floating form of the bitwise operators: a floating operand is
  // converted to the integer type the data-type rule gives it.
  bool bIntegerOperands = false;

  COp(std::string name, std::string cSyntax, EExpComplexity complexity)
      : Name(std::move(name)), CSyntax(std::move(cSyntax)), Complexity(complexity) {}

  virtual bool RequireFuncGeneration(CDataType result,
                                     const std::vector<CDataType> &operands) const;
  virtual std::string GenerateFunctionFileName(CDataType result,
                                               const std::vector<CDataType> &operands) const;
  virtual void GenerateFunction(CCompileContext &ctx, std::ostream &os, CDataType result,
                                const std::vector<CDataType> &operands, ECFileType kind) const;
  virtual std::string GetFuncName(CCompileContext &ctx, CDataType result,
                                  const std::vector<CDataType> &operands);
  virtual std::vector<SGenerateFuncDep>
  GenerateFunction_Dependencies(CDataType result, const std::vector<CDataType> &operands);
  // The helper-name pattern; "$type" is expanded for the types.
  virtual std::string GetFuncName() const;
  virtual bool COutput_TypeConv(CDataType result, const std::vector<CDataType> &operands,
                                size_t index);
  virtual token_t COutput_Op(CCompileContext &ctx, std::string syntax, const CDataType &result,
                             const std::vector<CDataType> &operands,
                             const std::vector<token_t> &args);
  virtual token_t COutput_FuncCall(CCompileContext &ctx, std::string syntax,
                                   const CDataType &result, const std::vector<CDataType> &operands,
                                   const std::vector<token_t> &args);
  virtual token_t COutput(CCompileContext &ctx, const CDataType &result,
                          const std::vector<CDataType> &operands, const std::vector<token_t> &args);
  virtual std::string GetCSyntax(CDataType result, const std::vector<CDataType> &operands) const;
  // The type operand `index` is computed in.
  virtual CDataType COutput_OperandType(size_t index,
                                        const std::vector<CDataType> &operands) const {
    return operands[index];
  }

  // Expands the type keywords ($out_type, $in1_stype, ..., $type) of a
  // helper name or template text.
  static std::string ReplaceType(CCompileContext &ctx, std::string text, const CDataType &result,
                                 const std::vector<CDataType> &operands);

  static bool isFixedPoint(CDataType result, const std::vector<CDataType> &operands);
  static int countComplex(CDataType result, const std::vector<CDataType> &operands);

protected:
  ~COp() = default;
};

class CUnaryOp : public COp {
public:
  using datatypefunc_t = std::function<CDataType(const MatrixAST::CPos &, CDataType &)>;
  using funcdouble_t = std::function<double(double)>;
  using funcint_t = std::function<int64_t(int64_t)>;
  using funccomplex_t = std::function<std::complex<double>(const std::complex<double> &)>;
  using funcinterval_t = std::function<valrangeinterval_t(valrangeinterval_t)>;
  using valrangemodulo_t = std::function<double(const CValRange &)>;

  datatypefunc_t DataTypeFunc;
  funcdouble_t FuncDouble;
  funcint_t FuncInt;
  funccomplex_t FuncComplex;
  funcinterval_t FuncInterval;
  valrangemodulo_t ValRangeModulo;

  CUnaryOp(std::string name, std::string cSyntax, EExpComplexity complexity,
           datatypefunc_t dataTypeFunc, funcdouble_t funcDouble, funcint_t funcInt,
           funcinterval_t funcInterval);

  bool canEval() const { return FuncDouble || FuncInt; }
  bool canEvalComplex() const { return bool(FuncComplex); }
  virtual CValRange CalcValRange(const CValRange &operand, const CDataType &result,
                                 const CDataType &operandType, MatrixAST::ELanguage lang) const;

  // The result type; the operand type becomes the type it is converted to.
  CDataType CalcDataType(const MatrixAST::CPos &pos, CDataType &operand) const;
  CDataType COutput_OperandType(size_t index,
                                const std::vector<CDataType> &operands) const override;

  // The folded constant at `pos`, or null when the value cannot be computed
  // safely.
  virtual std::shared_ptr<MatrixAST::CExpression> Eval(const MatrixAST::CPos &pos,
                                                       std::shared_ptr<MatrixAST::CConstantReal> a,
                                                       MatrixAST::ELanguage lang) const;
  virtual std::shared_ptr<MatrixAST::CExpression>
  EvalComplex(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CComplexConstant> a,
              MatrixAST::ELanguage lang) const;
};

class CBinaryOp : public COp {
public:
  using datatypefunc_t = std::function<CDataType(const MatrixAST::CPos &, CDataType &, CDataType &,
                                                 MatrixAST::ELanguage)>;
  using funcdouble_t = std::function<double(double, double)>;
  using funcint_t = std::function<int64_t(int64_t, int64_t)>;
  using funccomplex_t = std::function<std::complex<double>(const std::complex<double> &,
                                                           const std::complex<double> &)>;
  using funcinterval_t = std::function<valrangeinterval_t(valrangeinterval_t, valrangeinterval_t)>;
  using valrangemodulo_t =
      std::function<double(const CValRange &, const CValRange &, const CDataType &)>;

  datatypefunc_t DataTypeFunc;
  funcdouble_t FuncDouble;
  funcint_t FuncInt;
  funccomplex_t FuncComplex;
  CRightLeftElement *NeutralElement;
  CRightLeftElement *ZeroElement;
  double ZeroValue;
  bool bCommutative;
  funcinterval_t FuncInterval;
  valrangemodulo_t ValRangeModulo;
  EShortCircuit ShortCircuit;

  CBinaryOp(const char *name, const char *cSyntax, EExpComplexity complexity, bool commutative,
            EShortCircuit shortCircuit, CRightLeftElement *neutral, CRightLeftElement *zero,
            double zeroValue, datatypefunc_t dataTypeFunc, funcdouble_t funcDouble,
            funcint_t funcInt, funcinterval_t funcInterval);

  bool canEval() const { return FuncDouble || FuncInt; }
  bool canEvalComplex() const { return bool(FuncComplex); }
  virtual CValRange CalcValRange(const CValRange &left, const CValRange &right,
                                 const CDataType &result, MatrixAST::ELanguage lang) const;
  // The range of count operands of one range joined by the operator.
  virtual CValRange CalcValRangeRepeat(const CValRange &operand, size_t count,
                                       const CDataType &result, MatrixAST::ELanguage lang) const;
  virtual bool isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                             const CDataType &left, const CDataType &right) const;
  virtual bool isNeutralElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                                const CDataType &left, const CDataType &right) const;
  // A new constant ZeroValue of the type.
  virtual std::shared_ptr<MatrixAST::CConstantReal> getZeroElement(const MatrixAST::CPos &pos,
                                                                   const CDataType &dt) const;
  virtual bool isCommutative() const { return bCommutative; }

  // The result type; both operand types become the types they are
  // converted to. One C-typed operand makes the whole operation C-typed.
  CDataType CalcDataType(const MatrixAST::CPos &pos, CDataType &left, CDataType &right,
                         MatrixAST::ELanguage lang) const;
  CDataType COutput_OperandType(size_t index,
                                const std::vector<CDataType> &operands) const override;

  virtual std::shared_ptr<MatrixAST::CExpression> Eval(const MatrixAST::CPos &pos,
                                                       std::shared_ptr<MatrixAST::CConstantReal> a,
                                                       std::shared_ptr<MatrixAST::CConstantReal> b,
                                                       MatrixAST::ELanguage lang) const;
  virtual std::shared_ptr<MatrixAST::CExpression>
  EvalComplex(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CComplexConstant> a,
              std::shared_ptr<MatrixAST::CComplexConstant> b, MatrixAST::ELanguage lang) const;
};

class CUnaryOp_ComplexReal : public CUnaryOp {
public:
  CUnaryOp_ComplexReal();
};

class CUnaryOp_ComplexImag : public CUnaryOp {
public:
  CUnaryOp_ComplexImag();
};

class CUnaryOp_TypeCast : public CUnaryOp {
public:
  CUnaryOp_TypeCast();
  bool RequireFuncGeneration(CDataType result,
                             const std::vector<CDataType> &operands) const override;
};

// isinf, isnan and isfinite: the C library's classifications give any
// non-zero value for true (glibc's isinf is -1 for minus infinity), so the
// call is compared with 0 and reads as 1 or 0 wherever it is used.
class CUnaryOp_Classify : public CUnaryOp {
public:
  CUnaryOp_Classify(const char *name, double (*f)(double));
  token_t COutput_FuncCall(CCompileContext &ctx, std::string syntax, const CDataType &result,
                           const std::vector<CDataType> &operands,
                           const std::vector<token_t> &args) override;
};

// Real or imaginary part: reads one member of the complex structure.
class CUnaryOp_RealImag : public CUnaryOp {
public:
  std::string Member;
  CUnaryOp_RealImag(std::string name, std::string member,
                    double (*part)(const std::complex<double> &));
  bool RequireFuncGeneration(CDataType result,
                             const std::vector<CDataType> &operands) const override;
  token_t COutput_Op(CCompileContext &ctx, std::string syntax, const CDataType &result,
                     const std::vector<CDataType> &operands,
                     const std::vector<token_t> &args) override;
};

// A left shift of a signed integer: C leaves shifting a negative value
// undefined, so the bits are shifted in the unsigned type of the same width
// and the result goes back to the signed type, wrapping as MATLAB's
// bitshift does.
class CBinaryOp_LShift : public CBinaryOp {
public:
  explicit CBinaryOp_LShift(const CBinaryOp &base) : CBinaryOp(base) {}
  token_t COutput_Op(CCompileContext &ctx, std::string syntax, const CDataType &result,
                     const std::vector<CDataType> &operands,
                     const std::vector<token_t> &args) override;
};

class CBinaryOp_DivRound : public CBinaryOp {
public:
  CBinaryOp_DivRound();
  bool RequireFuncGeneration(CDataType result,
                             const std::vector<CDataType> &operands) const override;
  std::string GenerateFunctionFileName(CDataType result,
                                       const std::vector<CDataType> &operands) const override;
};

class CBinaryOp_Rem : public CBinaryOp {
public:
  CBinaryOp_Rem();
  bool RequireFuncGeneration(CDataType result,
                             const std::vector<CDataType> &operands) const override;
  std::string GenerateFunctionFileName(CDataType result,
                                       const std::vector<CDataType> &operands) const override;
  bool isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                     const CDataType &left, const CDataType &right) const override;
};

class CBinaryOp_CRem : public CBinaryOp {
public:
  CBinaryOp_CRem();
  std::string GetCSyntax(CDataType result, const std::vector<CDataType> &operands) const override;
  bool isZeroElement(size_t side, std::shared_ptr<MatrixAST::CConstantReal> value,
                     const CDataType &left, const CDataType &right) const override;
};

class CBinaryOp_Mod : public CBinaryOp {
public:
  CBinaryOp_Mod();
  std::string GenerateFunctionFileName(CDataType result,
                                       const std::vector<CDataType> &operands) const override;
};

class CBinaryOp_Complex : public CBinaryOp {
public:
  CBinaryOp_Complex();
  std::string GetFuncName() const override;
};

// ---- Data-type rules ----
CDataType DataTypeFunc_Unary_Identical(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_IdenticalNoComplex(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_Negate(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_Abs(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_OutputComplex(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_InputOutputComplex(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_Bool(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_Double(const MatrixAST::CPos &pos, CDataType &operand);
CDataType DataTypeFunc_Unary_Bitwise(const MatrixAST::CPos &pos, CDataType &operand);

CDataType DataTypeFunc_Binary_Merge(const MatrixAST::CPos &pos, CDataType &left, CDataType &right,
                                    MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_MergeResult(const MatrixAST::CPos &pos, CDataType &left,
                                          CDataType &right, MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_MergeRealComplex(const MatrixAST::CPos &pos, CDataType &left,
                                               CDataType &right, MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_Complex(const MatrixAST::CPos &pos, CDataType &left, CDataType &right,
                                      MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_BoolMerge(const MatrixAST::CPos &pos, CDataType &left,
                                        CDataType &right, MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_Bool(const MatrixAST::CPos &pos, CDataType &left, CDataType &right,
                                   MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_Bitwise(const MatrixAST::CPos &pos, CDataType &left, CDataType &right,
                                      MatrixAST::ELanguage lang);
CDataType DataTypeFunc_Binary_BitShift(const MatrixAST::CPos &pos, CDataType &left,
                                       CDataType &right, MatrixAST::ELanguage lang);

// ---- Cast rules: whether the operand at index (or the result) is cast ----
bool DataTypeConv_Unary_Default(const MatrixAST::CPos &pos, CDataType result,
                                const std::vector<CDataType> &operands, size_t index);
bool DataTypeConv_Unary_TypeCast(const MatrixAST::CPos &pos, CDataType result,
                                 const std::vector<CDataType> &operands, size_t index);
bool DataTypeConv_Binary_Default(const MatrixAST::CPos &pos, CDataType result,
                                 const std::vector<CDataType> &operands, size_t index);
bool DataTypeConv_Binary_None(const MatrixAST::CPos &pos, CDataType result,
                              const std::vector<CDataType> &operands, size_t index);

// True: round half away from zero; false: truncate; none: the language has
// no default.
std::optional<bool> isCastRound(MatrixAST::ELanguage lang, ECastRound mode);
bool isCastRoundAssert(MatrixAST::ELanguage lang, ECastRound mode);

// ---- Value ranges ----
valrangeinterval_t interval_power(valrangeinterval_t x, valrangeinterval_t y);
valrangeinterval_t interval_fmod_positive(valrangeinterval_t a, valrangeinterval_t b);
// The range of the C remainder (sign of the dividend).
valrangeinterval_t interval_fmod(valrangeinterval_t x, valrangeinterval_t y);
// [f(lo), f(hi)] of a monotone f; a NaN bound throws.
template <double (*F)(double)> valrangeinterval_t interval_component(valrangeinterval_t x) {
  return valrangeinterval_t(F(x.lower()), F(x.upper()));
}

double ValRangeModulo_Identical(const CValRange &r);
double ValRangeModulo_Round(const CValRange &r);
double ValRangeModulo_AddSub(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_Mul(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_Div(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_DivTrunc(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_MinMax(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_Rem(const CValRange &l, const CValRange &r, const CDataType &result);
double ValRangeModulo_Mod(const CValRange &l, const CValRange &r, const CDataType &result);

// ---- Numeric semantics of folded constants ----
double myround(double x); // half away from zero
double myceil(double x);
double myfloor(double x);
double mytrunc(double x);
double mysignum(double x);
double myisinf(double x);
double myisnan(double x);
double myisfinite(double x);
// A NaN operand is ignored; two NaNs give NaN.
double mymin(double a, double b);
double mymax(double a, double b);
int64_t mymin(int64_t a, int64_t b);
int64_t mymax(int64_t a, int64_t b);
double mylog2(double x);
double matlabmod(double x, double y); // sign of the divisor
int64_t matlabimod(int64_t a, int64_t b);
int64_t matlabirem(int64_t a, int64_t b);
// Truncating; INT64_MIN / -1 saturates; a zero divisor throws.
int64_t myintdiv(int64_t a, int64_t b);
int64_t myimod(int64_t a, int64_t b);

// The comparison with its operands exchanged (a < b is b > a).
CBinaryOp *CompareSwapDirection(const CBinaryOp *op);

// A constant of the target type converted with the language's rounding;
// null when the value has no representation there. Conversions to int and
// weak saturate (NaN gives 0), except in Scilab, which wraps modulo 2^n.
std::shared_ptr<MatrixAST::CExpression>
CastConstantReal(std::shared_ptr<MatrixAST::CConstantReal> c, const CDataType &target,
                 MatrixAST::ELanguage lang, ECastRound round);
// As above; a complex target gives a complex constant.
std::shared_ptr<MatrixAST::CExpression> CastConstant(std::shared_ptr<MatrixAST::CConstantReal> c,
                                                     const CDataType &target,
                                                     MatrixAST::ELanguage lang, ECastRound round);

// ---- The operators, in construction order ----
extern CUnaryOp *Negate;
extern CUnaryOp *Identical;
extern CUnaryOp *Floor;
extern CUnaryOp *Ceil;
extern CUnaryOp *Round;
extern CUnaryOp *Trunc;
extern CUnaryOp *Sqrt;
extern CUnaryOp *Abs;
extern CUnaryOp *Log;
extern CUnaryOp *Log10;
extern CUnaryOp *Log2;
extern CUnaryOp *Exp;
extern CUnaryOp *Signum;
extern CUnaryOp *IsInf;
extern CUnaryOp *IsNan;
extern CUnaryOp *IsFinite;
extern CUnaryOp *LogicalNot;
extern CBinaryOp *Add;
extern CBinaryOp *Sub;
extern CBinaryOp *Mul;
extern CBinaryOp *Pow;
extern CBinaryOp *Equal;
extern CBinaryOp *NotEqual;
extern CBinaryOp *Less;
extern CBinaryOp *LessEqual;
extern CBinaryOp *Greater;
extern CBinaryOp *GreaterEqual;
extern CBinaryOp *LogicalAndStrict;
extern CBinaryOp *LogicalOrStrict;
extern CBinaryOp *LogicalAndSC;
extern CBinaryOp *LogicalOrSC;
extern CBinaryOp *BitAnd;
extern CBinaryOp *BitOr;
extern CBinaryOp *BitXor;
extern CBinaryOp *BitRShift;
extern CBinaryOp *BitLShift;
extern CUnaryOp *BitNeg;
extern CBinaryOp *BitShift;
extern CBinaryOp *BitGet;
extern CBinaryOp *BitSet;
extern CBinaryOp *BitClr;
extern CBinaryOp *Min;
extern CBinaryOp *Max;
extern CBinaryOp *DivTrunc;
extern CBinaryOp_DivRound *DivRound;
extern CBinaryOp_Rem *Rem;
extern CBinaryOp_CRem *CRem;
extern CBinaryOp_Mod *Mod;
extern CBinaryOp_Complex *Complex;
extern CUnaryOp *Conj;
extern CUnaryOp *ComplexSwap;
extern CUnaryOp_RealImag *Real;
extern CUnaryOp_RealImag *Imag;
extern CUnaryOp_ComplexReal *ComplexReal;
extern CUnaryOp_ComplexImag *ComplexImag;
extern CUnaryOp *Sin;
extern CUnaryOp *Cos;
extern CUnaryOp *Tan;
extern CUnaryOp *ASin;
extern CUnaryOp *ACos;
extern CUnaryOp *ATan;
extern CUnaryOp *SinH;
extern CUnaryOp *CosH;
extern CUnaryOp *TanH;
extern CUnaryOp *ASinH;
extern CUnaryOp *ACosH;
extern CUnaryOp *ATanH;
extern CBinaryOp *ATan2;
extern CUnaryOp *ErF;
extern CUnaryOp *ErFC;
extern CUnaryOp_TypeCast *TypeCast;

} // namespace ScalarOperators

// ---- Interval helpers of the operator table ----
template <class T> T identical(T x) { return x; }
// On the 64-bit pattern; counts outside 0..63 are not folded (they throw).
int64_t shift_left(int64_t a, int64_t n);
int64_t shift_right(int64_t a, int64_t n); // fills with the sign bit

// 0/1 intervals: [certainly true, possibly true].
struct interval_equal_to {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
struct interval_not_equal_to {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
struct interval_less {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
struct interval_less_equal {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
struct interval_greater {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
struct interval_greater_equal {
  valrangeinterval_t operator()(valrangeinterval_t x, valrangeinterval_t y) const;
};
