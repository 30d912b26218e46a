// Value ranges: the interval of values an expression can take and a modulo
// of which every value is a multiple.
#pragma once

#include <boost/numeric/interval.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

class CDataType;

namespace MatrixAST {
class CExpression;
}

namespace valrange_detail {

// A value the optimiser cannot see through. GCC keeps no dependency between
// a floating-point operation and the rounding mode even with
// -frounding-math: it computes x / y once for both the downward and the
// upward bound of [1,1] / [3,3], which gives an interval that misses 1/3.
// Operands are read through volatile memory after the switch (a call) and
// results stored before the next one, so each operation stays between its
// own rounding-mode switches.
inline double opaque(double x) {
  volatile double v = x;
  return v;
}

// The standard directed-rounding arithmetic, each operation kept in place.
struct SRoundedArith : boost::numeric::interval_lib::rounded_arith_std<double> {
  template <class U> double conv_down(U const &v) {
    this->downward();
    volatile U w = v;
    return opaque(static_cast<double>(w));
  }
  template <class U> double conv_up(U const &v) {
    this->upward();
    volatile U w = v;
    return opaque(static_cast<double>(w));
  }
  double add_down(double x, double y) {
    this->downward();
    return opaque(opaque(x) + opaque(y));
  }
  double sub_down(double x, double y) {
    this->downward();
    return opaque(opaque(x) - opaque(y));
  }
  double mul_down(double x, double y) {
    this->downward();
    return opaque(opaque(x) * opaque(y));
  }
  double div_down(double x, double y) {
    this->downward();
    return opaque(opaque(x) / opaque(y));
  }
  double add_up(double x, double y) {
    this->upward();
    return opaque(opaque(x) + opaque(y));
  }
  double sub_up(double x, double y) {
    this->upward();
    return opaque(opaque(x) - opaque(y));
  }
  double mul_up(double x, double y) {
    this->upward();
    return opaque(opaque(x) * opaque(y));
  }
  double div_up(double x, double y) {
    this->upward();
    return opaque(opaque(x) / opaque(y));
  }
  double median(double x, double y) {
    this->to_nearest();
    return opaque((opaque(x) + opaque(y)) / 2);
  }
  double sqrt_down(double x) {
    this->downward();
    return opaque(std::sqrt(opaque(x)));
  }
  double sqrt_up(double x) {
    this->upward();
    return opaque(std::sqrt(opaque(x)));
  }
  double int_down(double x) {
    this->downward();
    return opaque(this->to_int(opaque(x)));
  }
  double int_up(double x) {
    this->upward();
    return opaque(this->to_int(opaque(x)));
  }
};

} // namespace valrange_detail

// Closed interval of doubles with outward rounding (the rounding mode is
// restored after each operation). A NaN bound given to the constructor
// throws; an empty interval holds two NaN bounds made without that check.
// Code doing arithmetic on it is compiled with -frounding-math.
using valrangeinterval_t = boost::numeric::interval<
    double,
    boost::numeric::interval_lib::policies<
        boost::numeric::interval_lib::save_state<boost::numeric::interval_lib::rounded_transc_std<
            double, valrange_detail::SRoundedArith>>,
        boost::numeric::interval_lib::checking_catch_nan<
            double, boost::numeric::interval_lib::checking_base<double>,
            boost::numeric::interval_lib::exception_invalid_number>>>;

class CValRange {
public:
  // Set once value-range inference has computed the range.
  bool Computed = false;
  // Whole line: nothing known. Empty: both NaN (Lower <= Upper fails).
  double Lower = -std::numeric_limits<double>::infinity();
  double Upper = std::numeric_limits<double>::infinity();
  // Every value is a multiple of Modulo; NaN unknown, 0 all values 0,
  // +infinity no value seen yet (neutral for the gcd).
  double Modulo = std::numeric_limits<double>::quiet_NaN();

  bool isEmpty() const { return !(Lower <= Upper); }
  bool isIntervalFilled() const;
  bool isModuloFilled() const;
  bool isFilled() const;

  // The bounds as an interval; an empty range gives the empty interval.
  valrangeinterval_t getInterval() const;

  // A NaN bound gives the whole line, lo > up the empty interval.
  void setInterval(double lo, double up);
  void setModulo(double m);
  bool isDividable(double x) const;

  // Hull; the empty interval is neutral.
  void mergeInterval(const valrangeinterval_t &interval);
  void mergeModulo(double m);
  // Interval hull and gcd of the modulos; Computed stays.
  void merge(const CValRange &other);
  // Adds one value; the modulo becomes unknown.
  void mergeConst(double x);

  // Empty intervals are equal whatever their bounds, NaN modulos too.
  bool equal(const CValRange &other) const;
  // Every value of the range is storable in dt.
  bool fitDataType(const CDataType &dt) const;

  // The range as an interval expression of the size type.
  std::shared_ptr<MatrixAST::CExpression> makeAllInterval() const;

  // "[0,10], mod 2 = 0", "[-inf,inf]", "[]".
  std::string format() const;
};
