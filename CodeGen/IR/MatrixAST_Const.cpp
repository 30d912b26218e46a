/*
 * Builds constant nodes and gives each its size and data type, and real ones their value range
 * too. The factories at the end choose the node class from the C++ type of the value and from
 * whether the requested type is complex, then construct fills in the node. An untyped small whole
 * number takes a shorter path: its format stays a promise that carries the value, and is made
 * later from that. Conversions to int64 go through two saturating helpers, since the plain C++
 * casts are undefined out of range.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixAST_Const.h"

#include <cmath>
#include <limits>
#include <sstream>

#define SC_INCLUDE_FX
#include <systemc>

#include "CodeGen/IR/ValRange.h"

// libsystemc's own main refers to sc_main; the compiler never enters it.
extern "C" int sc_main(int, char **) { return 0; }

namespace MatrixAST {

namespace {
// 2^63, the first double above the int64 range. -2^63 itself still fits, hence the >= test at the
// top and the < test at the bottom in the two conversions below.
constexpr double kTwo63 = 9223372036854775808.0;

// A null or undefined type stands for a 64-bit double, also when the constant was given as an
// integer.
CDataType defaultType(const CDataType *dt) {
  if (dt && dt->isDefined())
    return *dt;
  return CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
}

// The types for which CConstantInt checks its value against the limits; for the others it asks for
// no limits at all.
bool hasNumericLimits(const CDataType &dt) {
  switch (dt.Type) {
  case CDataType::DataType_Float:
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_SizeT:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
  case CDataType::DataType_Fixed:
    return true;
  default:
    return false;
  }
}

// Saturating conversions: out-of-range values give the limits, NaN 0.
int64_t truncSaturated(double x) {
  if (std::isnan(x))
    return 0;
  if (x >= kTwo63)
    return std::numeric_limits<int64_t>::max();
  if (x < -kTwo63)
    return std::numeric_limits<int64_t>::min();
  return int64_t(x);
}

// The range tests come first because llround has no defined result for a value that does not fit.
int64_t roundSaturated(double x) {
  if (std::isnan(x))
    return 0;
  if (x >= kTwo63)
    return std::numeric_limits<int64_t>::max();
  if (x < -kTwo63)
    return std::numeric_limits<int64_t>::min();
  return int64_t(std::llround(x));
}

std::string valueInfo(const std::string &cls, double v) {
  std::ostringstream os;
  os << cls << "<" << v << ">";
  return os.str();
}
} // namespace

void CConstantReal::CalcValRange() {
  auto &vr = getVR();
  const double x = getDouble();
  if (!std::isnan(x)) {
    vr.setInterval(x, x);
    vr.setModulo(std::fabs(x));
  }
  // Set for NaN as well: its range is final although no interval was stored.
  vr.Computed = true;
}

// Succeeds only while the format is still promised and holds no literal yet. The negated
// comparison also turns NaN away, and 2.5 fails the whole-number test. A value of 3 passes: the
// slot keeps its promised id and gains the 3.
bool CConstantReal::promiseLiteral(double x) {
  using slot = node_shared_ptr<CFormat>;
  // Negative zero would print as such in its range: it is made.
  if (!Format.promised() || Format.promisedLiteral() ||
      !(std::fabs(x) <= slot::PromiseLiteralMax) || x != std::trunc(x) ||
      (x == 0 && std::signbit(x)))
    return false;
  Format.promiseLiteral(Format.promisedId(), int64_t(x), false);
  return true;
}

//--------------------------------------------------------------- CConstantInt

void CConstantInt::construct(const CPos &pos, int64_t value, const CDataType *dt) {
  CExpression::construct(pos, SideEffects_No);
  Value = value;
  // Only an untyped value may stay a promise, as the promised literal comes with a fixed data
  // type. On success size, type and range must not be touched here, since they are filled in when
  // the format is made.
  if (!(dt && dt->isDefined()) && promiseLiteral(double(value)))
    return;
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = defaultType(dt);
  if (dt && dt->isDefined() && !dt->isFunctionHandle() && hasNumericLimits(*dt)) {
    const double min = dt->getMinMaxVal(false);
    const double max = dt->getMinMaxVal(true);
    // Value holds the raw 64 bits, so an unsigned type checks them as uint64. A Value of -1 then
    // counts as about 1.8e19 and fails the upper limit of an 8-bit unsigned type.
    if (dt->Unsigned) {
      QTV_ASSERT_NODE(min <= double(uint64_t(Value)) && "min <= (uint64_t)Val", this);
      QTV_ASSERT_NODE(double(uint64_t(Value)) <= max && "(uint64_t)Val <= max", this);
    } else {
      QTV_ASSERT_NODE(min <= double(Value) && "min <= Val", this);
      QTV_ASSERT_NODE(double(Value) <= max && "Val <= max", this);
    }
    (void)min;
    (void)max;
  }
  // Must follow the assignment of the data type: the range is taken from getDouble, which reads
  // the Unsigned flag.
  CalcValRange();
}

// A negative Value under an unsigned type is a number of 2^63 or more: the bits of -1 read as
// about 1.8e19. getInt64 still returns -1 for it.
double CConstantInt::getDouble() const {
  if (getDT().Unsigned && Value < 0)
    return double(uint64_t(Value));
  return double(Value);
}

std::string CConstantInt::getInfo() const {
  return getClassName() + "<" + std::to_string(Value) + ">";
}

//------------------------------------------------------------ CConstantDouble

void CConstantDouble::construct(const CPos &pos, double value, const CDataType *dt) {
  CExpression::construct(pos, SideEffects_No);
  Value = value;
  if (!(dt && dt->isDefined()) && promiseLiteral(value))
    return;
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = defaultType(dt);
  CalcValRange();
}

int64_t CConstantDouble::getInt64() const { return truncSaturated(Value); }
int64_t CConstantDouble::getInt64Round() const { return roundSaturated(Value); }

std::string CConstantDouble::getInfo() const { return valueInfo(getClassName(), Value); }

//-------------------------------------------------------------- CConstantChar

void CConstantChar::construct(char c, CPos pos) {
  CExpression::construct(pos, SideEffects_No);
  Value = int8_t(c);
  getSize().setType(CSize::SizeType_Scalar);
  getDT().set(CDataType::DataType_Char, -1, false, false, -1);
  CalcValRange();
}

std::string CConstantChar::getInfo() const {
  return getClassName() + "<" + std::to_string(int(Value)) + ">";
}

//--------------------------------------------------------------- CConstantFix

void CConstantFix::construct(const CPos &pos, const sc_dt::sc_fix &value) {
  CExpression::construct(pos, SideEffects_No);
  // The value is copied once into a shared const object; Cached spares later reads the conversion
  // to double.
  Fix = std::make_shared<const sc_dt::sc_fix>(value);
  Cached = Fix->to_double();
  getSize().setType(CSize::SizeType_Scalar);
  // The last argument is the number of bits after the binary point: word length 16 with 4 integer
  // bits gives 12.
  getDT().set(CDataType::DataType_Fixed, Fix->wl(), false, false, Fix->wl() - Fix->iwl());
  CalcValRange();
}

int64_t CConstantFix::getInt64() const { return truncSaturated(Cached); }
int64_t CConstantFix::getInt64Round() const { return roundSaturated(Cached); }
int CConstantFix::getWordLength() const { return Fix->wl(); }
int CConstantFix::getIntegerWordLength() const { return Fix->iwl(); }

std::string CConstantFix::getInfo() const { return valueInfo(getClassName(), Cached); }

//----------------------------------------------------------- CComplexConstant

void CComplexConstant::construct(const CPos &pos, std::shared_ptr<CConstantReal> re,
                                 std::shared_ptr<CConstantReal> im) {
  CExpression::construct(pos, SideEffects_No);
  Real = re;
  Imag = im;
  getSize().setType(CSize::SizeType_Scalar);
  getDT() =
      CDataType::mergeDataType_NoRaise(re->getDT(), im->getDT(), CDataType::TypeConv_Union, false);
  getDT().Complex = true;
}

void CComplexConstant::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Real, "Real");
  v->visit_any(Imag, "Img");
}

std::complex<double> CComplexConstant::getDoubleComplex() const {
  return {Real->getDouble(), Imag->getDouble()};
}

std::string CComplexConstant::getInfo() const {
  std::ostringstream os;
  os << getClassName() << "<" << Real->getDouble() << "+" << Imag->getDouble() << "i>";
  return os.str();
}

//----------------------------------------------------------- CSpecialConstant

void CSpecialConstant::construct(int32_t kind, const CDataType &dt) {
  CExpression::construct(CPos(), SideEffects_No);
  Type = kind;
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = dt;
  // The node stands for a limit of its own data type, so another type would mean another value;
  // the flag marks the type as fixed.
  Format->FixedDataType = true;
}

std::string CSpecialConstant::formatType() const {
  switch (Type) {
  case Type_MinVal:
    return "MinVal";
  case Type_MaxVal:
    return "MaxVal";
  default:
    QTV_ASSERT_NODE(false, this);
    return "";
  }
}

//---------------------------------------------------------------- CUndefValue

void CUndefValue::construct(const CPos &pos, int32_t type, int64_t index) {
  CExpression::construct(pos, SideEffects_No);
  Type = type;
  Index = index;
  // Any kind except Type_Undef counts as weak, Type_MissingParam included. The weak and the plain
  // form differ in both size type and Bits.
  getSize().setType(isWeak() ? CSize::SizeType_UndefWeak : CSize::SizeType_Undef);
  getDT().Type = CDataType::DataType_Undef;
  getDT().Bits = isWeak() ? 1 : 0;
  getVR().Computed = true;
}

std::string CUndefValue::getInfo() const {
  return getClassName() + (isWeak() ? "<weak-undef>" : "<undef>");
}

//-------------------------------------------------------- strings and handles

void CString::construct(const CPos &pos, std::string text, bool quoted) {
  CExpression::construct(pos, SideEffects_No);
  Text = std::move(text);
  Quoted = quoted;
  getSize().setType(CSize::SizeType_Scalar);
  getDT().set(CDataType::DataType_String, 0, false, false, -1);
}

void CFunctionHandle::construct(const CPos &pos, std::string name) {
  CExpression::construct(pos, SideEffects_No);
  Name = std::move(name);
  // A handle is a constant 1 x 1 size, not SizeType_Scalar as the other constants here.
  getSize().setConstDimension(CSizeConstVec{1, 1});
  getDT().set(CDataType::DataType_FunctionHandle, Id, false, false, -1);
}

//------------------------------------------------------------------ factories

std::shared_ptr<CExpression> make_constreal(const CPos &pos, double value, const CDataType &dt) {
  return make_node<CConstantDouble>(pos, value, &dt);
}

std::shared_ptr<CExpression> make_constreal(const CPos &pos, int64_t value, const CDataType &dt) {
  return make_node<CConstantInt>(pos, value, &dt);
}

std::shared_ptr<CExpression> make_constreal(const CPos &pos, int value, const CDataType &dt) {
  return make_node<CConstantInt>(pos, int64_t(value), &dt);
}

std::shared_ptr<CExpression> make_constreal(const CPos &pos, const sc_dt::sc_fix &value,
                                            const CDataType &dt) {
  auto c = make_node<CConstantFix>(pos, value);
  // Replaces the type that construct derived from the word lengths. The value and its range stay
  // as they were, so dt has to suit the value.
  c->getDT() = dt;
  return c;
}

std::shared_ptr<CExpression> make_constcomplex(const CPos &pos, double re, double im,
                                               const CDataType &dt) {
  // The imaginary part is made first and so takes the lower node id; swapping the two lines would
  // renumber the nodes.
  auto i = make_node<CConstantDouble>(pos, im, &dt);
  auto r = make_node<CConstantDouble>(pos, re, &dt);
  return make_node<CComplexConstant>(pos, r, i);
}

std::shared_ptr<CExpression> make_const(const CPos &pos, int64_t value, const CDataType &dt) {
  if (dt.Complex)
    return make_constcomplex(pos, double(value), 0, dt);
  return make_node<CConstantInt>(pos, value, &dt);
}

std::shared_ptr<CExpression> make_const(const CPos &pos, double value, const CDataType &dt) {
  if (dt.Complex)
    return make_constcomplex(pos, value, 0, dt);
  return make_node<CConstantDouble>(pos, value, &dt);
}

// Widened to int64 so that the complex case is handled in one place.
std::shared_ptr<CExpression> make_const(const CPos &pos, int value, const CDataType &dt) {
  return make_const(pos, int64_t(value), dt);
}

// With no type passed, a small whole value such as 2.0 can keep its format promised.
std::shared_ptr<CExpression> make_constdbl(const CPos &pos, double value) {
  return make_node<CConstantDouble>(pos, value);
}

std::shared_ptr<CExpression> make_cconst_int(const CPos &pos, int value) {
  return make_const(pos, value, CDataType().set(CDataType::DataType_Int, 32, false, false, -1));
}

std::shared_ptr<CExpression> make_cconst_int(int value) { return make_cconst_int(CPos(), value); }

} // namespace MatrixAST
