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

bool overlaps(const TInterval& r, const TInterval& y)
{
  return boost::numeric::in(r.lower(), y) || boost::numeric::in(y.lower(), r);
}

} // namespace

double gcd_double(double a, double b)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(a) || std::isnan(b))
    return nan;
  const double big = b > a ? b : a;
  const double small = b > a ? a : b;
  if (std::isinf(big))
    return small;
  if (small == 0)
    return big;
  // A negative operand would give a tolerance interval with its bounds
  // reversed, which the interval library refuses with an exception; callers
  // (value-range rules) get "no common divisor" instead.
  if (small < 0)
    return nan;

  const double eb = stepTowardZero(big);
  const double es = stepTowardZero(small);
  const double tol = big / small * eb;

  TInterval x(big - eb, big + eb);
  TInterval y(small - es, small + es);
  // For positive operands the divisor's lower bound never grows, so a
  // tolerance above it already decides the result; stopping here also keeps
  // the interval arithmetic away from overflowing quotients.
  if (small > 0 && tol > y.lower())
    return nan;
  for (;;) {
    TInterval r = boost::numeric::fmod(x, y);
    if (overlaps(r, y))
      break;
    x = y;
    y = r;
  }
  const double d = y.lower();
  if (tol > d)
    return nan;
  return big / std::round(big / d);
}

double gcd2_double(double a, double b)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(a) || std::isnan(b))
    return nan;
  const double big = b > a ? b : a;
  const double small = b > a ? a : b;
  if (std::isinf(big))
    return small;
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
  if (tol > y)
    return nan;
  return big / std::round(big / y);
}

std::string simplifyClassName(std::string name)
{
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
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
