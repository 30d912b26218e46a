#pragma once
// An option value that may be given several times in one parsed source: each
// occurrence replaces the previous value, so the last one wins (the option
// library would otherwise reject the repetition).

#include <boost/any.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <ostream>
#include <string>
#include <vector>

template <class T> struct acceptmultiparam {
  T Value{};

  acceptmultiparam() = default;
  acceptmultiparam(const T &v) : Value(v) {}
  acceptmultiparam &operator=(const T &v) {
    Value = v;
    return *this;
  }
  operator const T &() const { return Value; }
  operator T &() { return Value; }
  const T &get() const { return Value; }

  template <class U> friend bool operator==(const acceptmultiparam &a, const U &b) {
    return a.Value == b;
  }
  template <class U> friend bool operator!=(const acceptmultiparam &a, const U &b) {
    return !(a.Value == b);
  }
};

template <class T> std::ostream &operator<<(std::ostream &os, const acceptmultiparam<T> &v) {
  return os << v.Value;
}

// Found by argument-dependent lookup from the option library: parses the value
// by the library's own rule for T, replacing what an earlier occurrence stored.
template <class T>
void validate(boost::any &v, const std::vector<std::string> &tokens, acceptmultiparam<T> *, int) {
  using boost::program_options::validate;
  v = boost::any();
  boost::any inner;
  validate(inner, tokens, (T *)nullptr, 0);
  v = acceptmultiparam<T>(boost::any_cast<T>(inner));
}
