// A container kept out of line and made on first write. Most lattices of
// some kinds hold an empty one, which then costs a pointer instead of the
// whole container in every record.
#pragma once

#include <memory>

namespace SCC {

template <class T> class TOutOfLine {
public:
  TOutOfLine() = default;
  TOutOfLine(const TOutOfLine &o) : P(copy(o)) {}
  TOutOfLine(TOutOfLine &&) noexcept = default;
  TOutOfLine &operator=(const TOutOfLine &o) {
    if (this != &o)
      P = copy(o);
    return *this;
  }
  TOutOfLine &operator=(TOutOfLine &&) noexcept = default;

  const T &operator*() const { return P ? *P : none(); }
  const T *operator->() const { return &**this; }
  T &edit() {
    if (!P)
      P = std::make_unique<T>();
    return *P;
  }

private:
  std::unique_ptr<T> P;

  static const T &none() {
    static const T empty;
    return empty;
  }
  static std::unique_ptr<T> copy(const TOutOfLine &o) {
    return o.P && !o.P->empty() ? std::make_unique<T>(*o.P) : nullptr;
  }
};

} // namespace SCC
