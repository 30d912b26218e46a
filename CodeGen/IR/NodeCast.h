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
class CExpression;
class CStatement;
class CFormat;

namespace detail {

// The three families are told apart by the kind every node carries from its
// creation: no class lookup at all. Defined with the node base.
template <class T> constexpr bool isNodeFamily() {
  return std::is_same<T, CExpression>::value || std::is_same<T, CStatement>::value ||
         std::is_same<T, CFormat>::value;
}
template <class T> T *familyCast(CNode *n);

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
  // A class met before nearly always sits in its home slot: that probe is
  // inline, the rest of the search and the first meeting are not.
  static T *cast(From *n) {
    const std::type_info *t = &typeid(*n);
    const SSlot &home = table()[slotOf(t)];
    if (home.Type == t)
      return at(n, home.Offset);
    return castSlow(n, t);
  }

private:
  static SSlot *table() {
    thread_local SSlot slots[Slots];
    return slots;
  }
  static size_t slotOf(const std::type_info *t) {
    return (reinterpret_cast<uintptr_t>(t) >> 4) & (Slots - 1);
  }
  [[gnu::noinline]] static T *castSlow(From *n, const std::type_info *t) {
    SSlot *slots = table();
    size_t h = slotOf(t);
    for (size_t probes = 0; slots[h].Type; ++probes, h = (h + 1) & (Slots - 1)) {
      if (slots[h].Type == t)
        return at(n, slots[h].Offset);
      if (probes == Slots)
        return dynamic_cast<T *>(n);
    }
    T *r = dynamic_cast<T *>(n);
    slots[h].Type = t;
    slots[h].Offset =
        r ? reinterpret_cast<const char *>(r) - reinterpret_cast<const char *>(n) : NotA;
    return r;
  }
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
  if constexpr (std::is_base_of<R, F>::value)
    return const_cast<F *>(n);
  else if constexpr (std::is_same<F, CNode>::value && detail::isNodeFamily<R>())
    return detail::familyCast<R>(const_cast<F *>(n));
  else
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
