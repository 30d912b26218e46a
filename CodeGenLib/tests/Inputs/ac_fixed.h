/*
 * Test-only stand-in for the fixed-point library that the FixedPoint module
 * expects: it declares just what generated code names, so tests can compile
 * that code. Values are kept in a double; no rounding or saturation.
 */
#ifndef ZQV_TEST_AC_FIXED_H
#define ZQV_TEST_AC_FIXED_H

/* Fixed point is C++ only; a C compiler sees nothing. */
#ifdef __cplusplus

enum ac_special_val { AC_VAL_DC, AC_VAL_0, AC_VAL_MIN, AC_VAL_MAX, AC_VAL_QUANTUM };

template <int W, int I, bool S = true> class ac_fixed {
public:
  ac_fixed() : v_(0) {}
  ac_fixed(double d) : v_(d) {}
  template <ac_special_val V> ac_fixed &set_val() {
    double lsb = 1;
    for (int k = 0; k < W - I; ++k)
      lsb /= 2;
    double top = lsb;
    for (int k = 0; k < W - (S ? 1 : 0); ++k)
      top *= 2;
    v_ = V == AC_VAL_MAX ? top - lsb : V == AC_VAL_MIN ? (S ? -top : 0) : 0;
    return *this;
  }
  double to_double() const { return v_; }

private:
  double v_;
};

template <int W, int I, bool S> double ac_to_double(const ac_fixed<W, I, S> &x) {
  return x.to_double();
}
template <int W, int I, bool S> int ac_to_int(const ac_fixed<W, I, S> &x) {
  return (int)x.to_double();
}
template <int W, int I, bool S> unsigned ac_to_uint(const ac_fixed<W, I, S> &x) {
  return (unsigned)x.to_double();
}

#endif /* __cplusplus */

#endif
