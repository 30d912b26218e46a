// Constant folding of the scalar operators and constant conversions.
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#define SC_INCLUDE_FX
#include <systemc>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace ScalarOperators {

namespace {

// The test is a range over the enumerator order of CDataType, so a type inserted between
// DataType_Int and DataType_Char becomes an integer kind here.
bool isIntegerKind(const CDataType &dt) {
  return dt.Type >= CDataType::DataType_Int && dt.Type <= CDataType::DataType_Char;
}

// Both powers of two are exact as doubles, while INT64_MAX is not and would round up to 2^63. So
// the upper limits are tested with >= against these.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// The value of the integer type nearest to x (already rounded): the
// limits computed for the type itself, never an out-of-range conversion.
int64_t saturate(double x, int bits, bool isUnsigned) {
  if (std::isnan(x))
    return 0;
  if (isUnsigned) {
    if (x <= 0)
      return 0;
    // One past the largest value: for 8 bits top is 256, so 256 gives 255 and 255 itself passes
    // unchanged.
    const double top = bits == 64 ? kTwo64 : std::ldexp(1.0, bits);
    if (x >= top)
      return bits == 64 ? int64_t(-1) : int64_t((uint64_t(1) << bits) - 1);
    // From 2^63 up a value does not fit int64_t, so it is converted as uint64_t and handed back as
    // its bit pattern.
    return bits == 64 ? int64_t(uint64_t(x)) : int64_t(x);
  }
  // The signed range is lopsided: for 8 bits top is 128, 200 gives 127, -128 passes because only x
  // < -top is clamped, and -129 gives -128.
  const double top = bits == 64 ? kTwo63 : std::ldexp(1.0, bits - 1);
  if (x >= top)
    return bits == 64 ? INT64_MAX : (int64_t(1) << (bits - 1)) - 1;
  if (x < -top)
    return bits == 64 ? INT64_MIN : -(int64_t(1) << (bits - 1));
  return int64_t(x);
}

// Two's-complement reduction to `bits`, done on the unsigned pattern.
int64_t wrap(int64_t v, int bits, bool isUnsigned) {
  if (bits == 64)
    return v;
  const uint64_t mask = (uint64_t(1) << bits) - 1;
  uint64_t u = uint64_t(v) & mask;
  // Sign extension by hand: 200 in 8 signed bits has bit 7 set, so the upper bits are filled and
  // -56 comes out. For an unsigned type 200 stays 200.
  if (!isUnsigned && (u >> (bits - 1)))
    u |= ~mask;
  return int64_t(u);
}

std::shared_ptr<CConstantReal> asReal(std::shared_ptr<CExpression> e) {
  return dyn_pointer_cast<CConstantReal>(e);
}

// An intermediate result, converted afterwards.
std::shared_ptr<CConstantReal> intermediate(const CPos &pos, int64_t v) {
  return make_node<CConstantInt>(pos, v);
}
std::shared_ptr<CConstantReal> intermediate(const CPos &pos, double v) {
  return make_node<CConstantDouble>(pos, v);
}

// Null tells the caller that no constant can be given. Sizes are range-checked, Scilab integers
// wrap and those of other languages saturate: 300 as int8 becomes 44 in Scilab and 127 elsewhere.
std::shared_ptr<CExpression> castToInteger(const std::shared_ptr<CConstantReal> &c,
                                           const CDataType &T, ELanguage lang, ECastRound round) {
  const double x = c->getDouble();
  // No answer from isCastRound leaves rounding or truncation open. Then 3.0 can still be
  // converted, as both agree on it, but 2.5 returns null.
  auto rounding = isCastRound(lang, round);
  if (!rounding) {
    // An integral value needs no rounding decision.
    if (!std::isfinite(x) || x != std::trunc(x))
      return nullptr;
    rounding = false;
  }
  if (T.Type == CDataType::DataType_SizeT) {
    if (!std::isfinite(x))
      return nullptr;
    // A size is neither clamped nor wrapped: -1, or a value above the type's maximum, returns null
    // instead of an altered size.
    const int64_t v = *rounding ? c->getInt64Round() : c->getInt64();
    if (v < 0 || double(v) > T.getMinMaxVal(true))
      return nullptr;
    return make_constreal(c->Pos, v, T);
  }
  int bits = T.Bits == 0 ? 32 : T.Bits;
  if (bits != 8 && bits != 16 && bits != 32 && bits != 64) {
    QTV_ASSERT_NODE(false && "Internal Error: Data type missing",
                    static_cast<const CNode *>(c.get()));
    return nullptr;
  }
  int64_t v;
  if (lang == Language_Scilab) {
    // Truncation and wrap-around as Scilab computes; non-finite values go
    // to the limits, NaN to 0.
    if (std::isnan(x))
      v = 0;
    else if (std::isinf(x))
      v = saturate(x, bits, T.Unsigned);
    else
      v = wrap(*rounding ? c->getInt64Round() : c->getInt64(), bits, T.Unsigned);
  } else {
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Infinities and NaN
    // skip this step and are settled by saturate.
    const double r = std::isfinite(x) ? (*rounding ? std::round(x) : std::trunc(x)) : x;
    v = saturate(r, bits, T.Unsigned);
  }
  return make_constreal(c->Pos, v, T);
}

} // namespace

// A complex T is refused and belongs to CastConstant. A constant that already has type T comes
// back as the same node, not as a copy.
std::shared_ptr<CExpression> CastConstantReal(std::shared_ptr<CConstantReal> c, const CDataType &T,
                                              ELanguage lang, ECastRound round) {
  if (c->getDT() == T)
    return c;
  // A special type is a C type the compiler only passes on: no constant has it.
  if (T.Complex || T.Type == CDataType::DataType_Struct || T.Type == CDataType::DataType_Special ||
      !T.isDefined())
    return nullptr;
  switch (T.Type) {
  case CDataType::DataType_Float:
    return make_constreal(c->Pos, c->getDouble(), T);
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_SizeT:
    return castToInteger(c, T, lang, round);
  case CDataType::DataType_Bool:
    return make_constreal(c->Pos, int64_t(c->getBool()), T);
  case CDataType::DataType_Char:
    // A char wraps whatever the language, by way of unsigned types: 200 becomes the byte 200 and
    // then -56, while 300 becomes 44.
    return make_constreal(c->Pos, int64_t(int8_t(uint8_t(uint32_t(c->getInt())))), T);
  case CDataType::DataType_Fixed: {
    // sc_fix takes the total and the integer width, not the fraction: 16 bits with 10 fraction
    // bits are passed as 16 and 6.
    const int w = T.Bits;
    return make_constreal(c->Pos, sc_dt::sc_fix(c->getDouble(), w, w - T.FracBits), T);
  }
  default:
    QTV_ASSERT_NODE(false && "Internal Error: Data type missing",
                    static_cast<const CNode *>(c.get()));
    return nullptr;
  }
}

std::shared_ptr<CExpression> CastConstant(std::shared_ptr<CConstantReal> c, const CDataType &T,
                                          ELanguage lang, ECastRound round) {
  if (!T.Complex)
    return CastConstantReal(c, T, lang, round);
  // CastConstantReal refuses complex types, so the value is cast to the real type first and then
  // paired with a zero of that type. A failed cast fails the whole constant.
  CDataType R = T;
  R.Complex = false;
  auto re = asReal(CastConstantReal(c, R, lang, round));
  if (!re)
    return nullptr;
  auto im = asReal(make_constreal(c->Pos, 0, R));
  return make_node<CComplexConstant>(c->Pos, re, im);
}

//------------------------------------------------------------------ unary

std::shared_ptr<CExpression> CUnaryOp::Eval(const CPos &pos, std::shared_ptr<CConstantReal> a,
                                            ELanguage lang) const {
  if (!canEval() || !a->getDT().isValid())
    return nullptr;
  CDataType t = a->getDT();
  // DataTypeFunc receives t before the cast below reads it: if the rule changes the operand type,
  // the value is converted before the operator is computed; if not, the same node comes back.
  const CDataType r = DataTypeFunc(a->Pos, t);
  a = asReal(CastConstantReal(a, t, lang, CastRound_Default));
  if (!a)
    return nullptr;
  if (isIntegerKind(t) && !std::isfinite(a->getDouble()))
    return nullptr;
  try {
    std::shared_ptr<CConstantReal> c;
    // A width of 64 is left unfolded: the mask would need a shift by 64, and a pattern with its
    // top bit set would be a negative intermediate that the final cast could clamp to 0.
    if (this == BitNeg && r.Type == CDataType::DataType_Int && r.Unsigned) {
      // The complement of an unsigned value stays in its width (bitcmp of
      // uint8 5 is 250): the bits above it are dropped, nothing saturates.
      if (r.Bits >= 64)
        return nullptr;
      const uint64_t mask = (uint64_t(1) << r.Bits) - 1;
      c = intermediate(pos, int64_t(uint64_t(FuncInt(a->getInt64())) & mask));
    } else if ((FuncInt && isIntegerKind(t)) || !FuncDouble)
      c = intermediate(pos, FuncInt(a->getInt64()));
    else
      c = intermediate(pos, FuncDouble(a->getDouble()));
    // Only here is the value brought into r, by the rules of the language: an int8 result of 128
    // becomes 127, or -128 in Scilab.
    return CastConstantReal(c, r, lang, CastRound_Default);
  } catch (const std::exception &) {
    return nullptr;
  }
}

std::shared_ptr<CExpression>
CUnaryOp::EvalComplex(const CPos &pos, std::shared_ptr<CComplexConstant> a, ELanguage) const {
  if (!FuncComplex || a->getDT().Type != CDataType::DataType_Float)
    return nullptr;
  CDataType t = a->getDT();
  const CDataType r = DataTypeFunc(a->Pos, t);
  if (!r.isValid() || (r.Complex && r.Type != CDataType::DataType_Float))
    return nullptr;
  try {
    // FuncComplex returns a complex number even where the result type is real; the real part is
    // then the result and the imaginary part is dropped.
    const auto z = FuncComplex(a->getDoubleComplex());
    if (r.Complex)
      return make_constcomplex(pos, z.real(), z.imag(), r);
    return make_const(pos, z.real(), r);
  } catch (const std::exception &) {
    return nullptr;
  }
}

//----------------------------------------------------------------- binary

// + - * of int64 values: a double holds only 53 bits, so 2^53 + 1 is
// computed on the integers. MATLAB saturates, Scilab wraps.
namespace {
std::shared_ptr<CExpression> evalInt64(const CBinaryOp *op, const CPos &pos,
                                       const std::shared_ptr<CConstantReal> &a,
                                       const std::shared_ptr<CConstantReal> &b, const CDataType &r,
                                       ELanguage lang) {
  // Null here means that the case is not one for exact arithmetic, and CBinaryOp::Eval goes on
  // with its general path.
  if (r.Type != CDataType::DataType_Int || r.Unsigned || r.Bits != 64 || r.Complex)
    return nullptr;
  if (op != Add && op != Sub && op != Mul)
    return nullptr;
  if (!dyn_pointer_cast<CConstantInt>(a) || !dyn_pointer_cast<CConstantInt>(b))
    return nullptr;
  const int64_t x = a->getInt64(), y = b->getInt64();
  int64_t v = 0;
  bool overflow = false, high = false;
  // The signs tell the direction of an overflow: a sum overflows only when both signs agree, so y
  // > 0 means upward. A difference goes up for negative y, a product for equal signs.
  if (op == Add) {
    overflow = __builtin_add_overflow(x, y, &v);
    high = y > 0;
  } else if (op == Sub) {
    overflow = __builtin_sub_overflow(x, y, &v);
    high = y < 0;
  } else {
    overflow = __builtin_mul_overflow(x, y, &v);
    high = (x < 0) == (y < 0);
  }
  // The builtins leave the wrapped result in v even on overflow, which is what Scilab keeps:
  // INT64_MAX + 1 is INT64_MIN there and INT64_MAX elsewhere.
  if (overflow && lang != Language_Scilab)
    v = high ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return make_const(pos, v, r);
}
} // namespace

std::shared_ptr<CExpression> CBinaryOp::Eval(const CPos &pos, std::shared_ptr<CConstantReal> a,
                                             std::shared_ptr<CConstantReal> b,
                                             ELanguage lang) const {
  if (!canEval() || !a->getDT().isValid() || !b->getDT().isValid())
    return nullptr;
  CDataType ta = a->getDT(), tb = b->getDT();
  const CDataType r = DataTypeFunc(a->Pos, ta, tb, lang);
  a = asReal(CastConstantReal(a, ta, lang, CastRound_Default));
  if (!a)
    return nullptr;
  b = asReal(CastConstantReal(b, tb, lang, CastRound_Default));
  if (!b)
    return nullptr;
  if ((isIntegerKind(ta) && !std::isfinite(a->getDouble())) ||
      (isIntegerKind(tb) && !std::isfinite(b->getDouble())))
    return nullptr;
  // This must follow the casts, since it reads the converted operands, and precede the general
  // path, which may compute in double and lose low bits.
  if (auto exact = evalInt64(this, pos, a, b, r, lang))
    return exact;
  try {
    std::shared_ptr<CConstantReal> c;
    if (this == BitLShift && r.Type == CDataType::DataType_Int && !r.Complex && r.Bits < 64 &&
        isIntegerKind(ta) && isIntegerKind(tb)) {
      // Bits shifted out of the width are dropped (uint8 128 shifted by 1
      // is 0, int8 64 is -128): the result wraps as the C does, it does not
      // saturate.
      const uint64_t mask = (uint64_t(1) << r.Bits) - 1;
      uint64_t u = uint64_t(FuncInt(a->getInt64(), b->getInt64())) & mask;
      if (!r.Unsigned && (u >> (r.Bits - 1)) != 0)
        u |= ~mask;
      c = intermediate(pos, int64_t(u));
    } else if ((FuncInt && isIntegerKind(ta) && isIntegerKind(tb)) || !FuncDouble)
      c = intermediate(pos, FuncInt(a->getInt64(), b->getInt64()));
    else
      c = intermediate(pos, FuncDouble(a->getDouble(), b->getDouble()));
    // With r as uint8, 200 + 100 arrives as 300 and leaves as 255, or as 44 in Scilab. An
    // exception from the operator's function counts as not foldable.
    return CastConstantReal(c, r, lang, CastRound_Default);
  } catch (const std::exception &) {
    return nullptr;
  }
}

std::shared_ptr<CExpression> CBinaryOp::EvalComplex(const CPos &pos,
                                                    std::shared_ptr<CComplexConstant> a,
                                                    std::shared_ptr<CComplexConstant> b,
                                                    ELanguage lang) const {
  if (!canEval() || !FuncComplex || a->getDT().Type != CDataType::DataType_Float ||
      b->getDT().Type != CDataType::DataType_Float)
    return nullptr;
  CDataType ta = a->getDT(), tb = b->getDT();
  const CDataType r = DataTypeFunc(a->Pos, ta, tb, lang);
  if (!r.isValid() || (r.Complex && r.Type != CDataType::DataType_Float))
    return nullptr;
  try {
    const auto z = FuncComplex(a->getDoubleComplex(), b->getDoubleComplex());
    if (r.Complex)
      return make_constcomplex(pos, z.real(), z.imag(), r);
    return make_const(pos, z.real(), r);
  } catch (const std::exception &) {
    return nullptr;
  }
}

} // namespace ScalarOperators
