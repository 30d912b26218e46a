#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/ValRange.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"
#include "Shared/GCDDouble.h"

#include <cmath>
#include <cstdlib>

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isWhole(double x) { return x == std::round(x); }
} // namespace

bool CValRange::isIntervalFilled() const { return !(Lower == -kInf && Upper == kInf); }

bool CValRange::isModuloFilled() const { return !std::isnan(Modulo); }

bool CValRange::isFilled() const { return isIntervalFilled() || isModuloFilled(); }

valrangeinterval_t CValRange::getInterval() const {
  // The checked constructor sees only ordered, non-NaN bounds.
  if (isEmpty())
    return valrangeinterval_t::empty();
  return valrangeinterval_t(Lower, Upper);
}

void CValRange::setInterval(double lo, double up) {
  if (std::isnan(lo) || std::isnan(up)) {
    Lower = -kInf;
    Upper = kInf;
  } else if (lo > up) {
    Lower = Upper = kNaN;
  } else {
    Lower = lo;
    Upper = up;
  }
}

void CValRange::setModulo(double m) {
  QTV_ASSERT(std::isnan(m) || m >= 0.0);
  Modulo = m;
}

bool CValRange::isDividable(double x) const {
  if (Modulo == kInf)
    return true;
  return isWhole(Modulo / x); // false for a NaN modulo
}

void CValRange::mergeInterval(const valrangeinterval_t &interval) {
  const bool otherEmpty = !(interval.lower() <= interval.upper());
  if (otherEmpty)
    return;
  if (isEmpty()) {
    Lower = interval.lower();
    Upper = interval.upper();
    return;
  }
  Lower = std::min(Lower, interval.lower());
  Upper = std::max(Upper, interval.upper());
}

void CValRange::mergeModulo(double m) {
  if (Modulo == m)
    return;
  Modulo = gcd_double(Modulo, m);
}

void CValRange::merge(const CValRange &other) {
  mergeInterval(other.getInterval());
  mergeModulo(other.Modulo);
}

void CValRange::mergeConst(double x) {
  if (std::isnan(x)) {
    Lower = -kInf;
    Upper = kInf;
  } else if (isEmpty()) {
    Lower = Upper = x;
  } else {
    Lower = std::min(Lower, x);
    Upper = std::max(Upper, x);
  }
  Modulo = kNaN;
}

bool CValRange::equal(const CValRange &other) const {
  const bool sameInterval =
      (isEmpty() && other.isEmpty()) ||
      (!isEmpty() && !other.isEmpty() && Lower == other.Lower && Upper == other.Upper);
  const bool sameModulo =
      Modulo == other.Modulo || (std::isnan(Modulo) && std::isnan(other.Modulo));
  return sameInterval && sameModulo;
}

bool CValRange::fitDataType(const CDataType &dt) const {
  switch (dt.Type) {
  case CDataType::DataType_Float:
    return true;
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_SizeT:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
    break;
  default:
    return false;
  }
  // The values must be known to be whole numbers.
  if (Modulo != kInf && !isWhole(Modulo))
    return false;
  return Lower >= dt.getMinMaxVal(false) && Upper <= dt.getMinMaxVal(true);
}

std::shared_ptr<MatrixAST::CExpression> CValRange::makeAllInterval() const {
  CSizeInterval size;
  size.set_dbl(Lower, Upper); // refuses an empty range or a negative upper bound
  return MatrixAST::make_node<MatrixAST::CAllInterval>(
      MatrixAST::CPos(), MatrixAST::make_constsize(MatrixAST::CPos(), size.Min),
      MatrixAST::make_constsize(MatrixAST::CPos(), size.Max));
}

std::string CValRange::format() const {
  std::string s = "[";
  if (!isEmpty())
    s += format_dbl_exact(Lower) + "," + format_dbl_exact(Upper);
  s += "]";
  if (!std::isnan(Modulo))
    s += ", mod " + format_dbl_exact(Modulo) + " = 0";
  return s;
}
