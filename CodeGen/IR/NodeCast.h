// Class tests of nodes without a dynamic_cast per node: whether a node is a
// T, and where its T part lies, depend on its dynamic class alone, so each
// pair of static and target class keeps a small table from dynamic class to
// the offset of the target, filled by one dynamic_cast per class met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace MatrixAST {

class CNode;

namespace detail {

template <class T, class From> class TNodeCastCache {
  // Open addressing by the address of the type information: far more slots
  // than node classes.
  static constexpr size_t Slots = 256;
  static constexpr ptrdiff_t NotA = PTRDIFF_MIN;
  struct SSlot {
    const std::type_info *Type = nullptr;
    ptrdiff_t Offset = 0;
  };

public:
  static T *cast(From *n) {
    thread_local SSlot table[Slots];
    const std::type_info *t = &typeid(*n);
    size_t h = (reinterpret_cast<uintptr_t>(t) >> 4) & (Slots - 1);
    for (size_t probes = 0; table[h].Type; ++probes, h = (h + 1) & (Slots - 1)) {
      if (table[h].Type == t)
        return at(n, table[h].Offset);
      if (probes == Slots)
        return dynamic_cast<T *>(n);
    }
    T *r = dynamic_cast<T *>(n);
    table[h].Type = t;
    table[h].Offset =
        r ? reinterpret_cast<const char *>(r) - reinterpret_cast<const char *>(n) : NotA;
    return r;
  }

private:
  static T *at(From *n, ptrdiff_t offset) {
    if (offset == NotA)
      return nullptr;
    return reinterpret_cast<T *>(reinterpret_cast<char *>(n) + offset);
  }
};

} // namespace detail

// The node as a T, or null (also for a null node): dynamic_cast<T *>(n).
template <class T, class From> T *dyn_cast(From *n) {
  // A node has one CNode part, so the offset is the same for every node of
  // a class; other class families may hold a base twice.
  static_assert(std::is_base_of<CNode, std::remove_cv_t<From>>::value, "a node class");
  using F = std::remove_cv_t<From>;
  using R = std::remove_cv_t<T>;
  if (!n)
    return nullptr;
  return detail::TNodeCastCache<R, F>::cast(const_cast<F *>(n));
}

template <class T, class From> const T *dyn_cast(const From *n) {
  return dyn_cast<T>(const_cast<From *>(n));
}

template <class T, class From> bool isa(const From *n) { return dyn_cast<T>(n) != nullptr; }

// dynamic_pointer_cast<T>(p): the result shares p's ownership.
template <class T, class From> std::shared_ptr<T> dyn_pointer_cast(const std::shared_ptr<From> &p) {
  if (T *t = dyn_cast<T>(p.get()))
    return std::shared_ptr<T>(p, t);
  return nullptr;
}

} // namespace MatrixAST
