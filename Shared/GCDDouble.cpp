#include "Shared/GCDDouble.h"

#include <boost/numeric/interval.hpp>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <memory>

namespace {

using TInterval = boost::numeric::interval<double>;

// Distance from v to the next double towards zero.
double stepTowardZero(double v) { return v - std::nextafter(v, 0.0); }

bool overlaps(const TInterval &r, const TInterval &y) {
  return boost::numeric::in(r.lower(), y) || boost::numeric::in(y.lower(), r);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Orders the operands (big >= small) and answers what both variants answer
// alike: NaN for a NaN operand, the smaller one beside an infinite one.
bool settledOperands(double a, double b, double &big, double &small, double &result) {
  if (std::isnan(a) || std::isnan(b)) {
    result = kNaN;
    return true;
  }
  big = b > a ? b : a;
  small = b > a ? a : b;
  if (std::isinf(big)) {
    result = small;
    return true;
  }
  return false;
}

// big rounded to a whole multiple of the divisor d, or NaN when d lies
// within the tolerance.
double multipleOf(double big, double d, double tol) {
  if (tol > d)
    return kNaN;
  return big / std::round(big / d);
}

} // namespace

double gcd_double(double a, double b) {
  double big, small, result;
  if (settledOperands(a, b, big, small, result))
    return result;
  if (small == 0)
    return big;
  // A negative operand would give a tolerance interval with its bounds
  // reversed, which the interval library refuses with an exception; callers
  // (value-range rules) get "no common divisor" instead.
  if (small < 0)
    return kNaN;

  const double eb = stepTowardZero(big);
  const double es = stepTowardZero(small);
  const double tol = big / small * eb;

  TInterval x(big - eb, big + eb);
  TInterval y(small - es, small + es);
  // The divisor's lower bound never grows, so a tolerance above it already
  // decides the result; stopping here also keeps the interval arithmetic
  // away from overflowing quotients.
  if (tol > y.lower())
    return kNaN;
  for (;;) {
    TInterval r = boost::numeric::fmod(x, y);
    if (overlaps(r, y))
      break;
    x = y;
    y = r;
  }
  return multipleOf(big, y.lower(), tol);
}

double gcd2_double(double a, double b) {
  double big, small, result;
  if (settledOperands(a, b, big, small, result))
    return result;
  const double tol = big / small * stepTowardZero(big);
  double x = big;
  double y = small;
  for (;;) {
    const double r = std::fmod(x, y);
    x = y;
    if (!(r > tol))
      break;
    y = r;
  }
  return multipleOf(big, y, tol);
}

std::string simplifyClassName(std::string name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled)
    name = demangled.get();

  static const std::string classPrefix = "class ";
  for (size_t pos; (pos = name.find(classPrefix)) != std::string::npos;)
    name.erase(pos, classPrefix.size());

  if (!name.empty() && (name[0] == 'C' || name[0] == 'S' || name[0] == 'E'))
    name.erase(0, 1);
  return name;
}
