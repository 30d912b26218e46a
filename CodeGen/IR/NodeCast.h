// Class tests of nodes without a dynamic_cast per node: whether a node is a
// T, and where its T part lies, depend on its dynamic class alone, so each
// pair of static and target class keeps a small table from the node's class
// number to the offset of the target, filled by one dynamic_cast per class
// met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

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

// The next class number (1, 2, ... below IndexedClasses; 0 once they run
// out). Defined with the node base.
uint8_t newNodeClassIndex();
template <class T> uint8_t nodeClassIndex() {
  static const uint8_t index = newNodeClassIndex();
  return index;
}
// Class numbers the caches keep a slot for: more than there are node classes
// (a node keeps its number in a byte).
constexpr size_t IndexedClasses = 256;
static_assert(IndexedClasses == size_t(uint8_t(-1)) + 1,
              "every byte-sized class number has its slot");

template <class T, class From> class TNodeCastCache {
  // Per class number: 0 not met yet, 2 not a T, else twice the offset of the
  // T part plus one.
  using SSlot = int32_t;
  static constexpr SSlot NotA = 2;

public:
  static T *cast(From *n) {
    const size_t c = n->ClassIndex;
    if (const SSlot s = table()[c])
      return at(n, s);
    return castSlow(n, c);
  }

private:
  static SSlot *table() {
    thread_local SSlot slots[IndexedClasses];
    return slots;
  }
  [[gnu::noinline]] static T *castSlow(From *n, size_t c) {
    T *r = dynamic_cast<T *>(n);
    // A node of no known number (0) is cast every time.
    if (c != 0)
      table()[c] =
          r ? SSlot(2 * (reinterpret_cast<const char *>(r) - reinterpret_cast<const char *>(n)) + 1)
            : NotA;
    return r;
  }
  static T *at(From *n, SSlot s) {
    if (s == NotA)
      return nullptr;
    return reinterpret_cast<T *>(reinterpret_cast<char *>(n) + (s >> 1));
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

// The ownership of p moved to t, a part of p's target: no count changes,
// where an alias made from a copy costs one and the copy's end another.
template <class T, class From>
std::shared_ptr<T> moved_pointer_cast(std::shared_ptr<From> &&p, T *t) noexcept {
#if __cplusplus > 201703L
  return std::shared_ptr<T>(std::move(p), t);
#elif defined(__GLIBCXX__)
  // The library's own move alias, which its public type offers from C++20.
  std::shared_ptr<T> r;
  static_cast<std::__shared_ptr<T> &>(r) = std::__shared_ptr<T>(std::move(p), t);
  return r;
#else
  std::shared_ptr<T> r(p, t);
  p.reset();
  return r;
#endif
}

} // namespace MatrixAST
