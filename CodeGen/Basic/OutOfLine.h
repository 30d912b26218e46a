// A container kept out of line and made on first write. A holder that
// nearly always leaves it empty (a node, a size, a propagation record)
// then spends a pointer on it instead of the whole container. Copies copy
// the elements; an empty one reads as a shared empty container.
#pragma once

#include <memory>

template <class T> class TOutOfLine {
public:
  TOutOfLine() = default;
  TOutOfLine(const TOutOfLine &o) : P(o.empty() ? nullptr : std::make_unique<T>(*o.P)) {}
  TOutOfLine(TOutOfLine &&) noexcept = default;
  TOutOfLine &operator=(const TOutOfLine &o) {
    if (this != &o)
      assign(*o);
    return *this;
  }
  TOutOfLine &operator=(TOutOfLine &&) noexcept = default;

  const T &operator*() const { return P ? *P : none(); }
  const T *operator->() const { return &**this; }
  bool empty() const { return !P || P->empty(); }
  // The container, or null while none is made.
  T *get() { return P.get(); }
  T &edit() {
    if (!P)
      P = std::make_unique<T>();
    return *P;
  }
  // Holds a copy of v; an empty v gives the container back.
  void assign(const T &v) {
    if (v.empty())
      P.reset();
    else if (P)
      *P = v;
    else
      P = std::make_unique<T>(v);
  }
  void reset() { P.reset(); }

private:
  std::unique_ptr<T> P;

  // Never destroyed: nodes of static trees may outlive every other static.
  static const T &none() {
    static const T *const empty = new T();
    return *empty;
  }
};
