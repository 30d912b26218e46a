// Class tests of hot walks, answered once per dynamic class: a set of flags
// per class, computed by `classify` when the class is first met, then
// looked up by a node's class number (other classes: by the address of
// their type information).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "CodeGen/IR/MatrixAST.h"

template <class Base, uint32_t (*Classify)(const Base *)> class TClassCache {
  static_assert(std::is_polymorphic<Base>::value, "the dynamic class keys the cache");
  // Open addressing by the type's address: far more slots than classes.
  static constexpr size_t Slots = 1024;

  static inline const std::type_info *Keys[Slots];
  static inline uint32_t Flags[Slots];
  // By a node's class number; bit 32: known.
  static inline uint64_t ByIndex[MatrixAST::detail::IndexedClasses];

  [[gnu::noinline]] static uint32_t getIndexedSlow(const Base *n, size_t c) {
    ByIndex[c] = uint64_t(1) << 32 | Classify(n);
    return uint32_t(ByIndex[c]);
  }

  static size_t slotOf(const std::type_info *t) {
    return (reinterpret_cast<uintptr_t>(t) >> 4) & (Slots - 1);
  }
  [[gnu::noinline]] static uint32_t getSlow(const Base *n, const std::type_info *t) {
    size_t h = slotOf(t);
    for (size_t probes = 0; Keys[h]; ++probes, h = (h + 1) & (Slots - 1)) {
      if (Keys[h] == t)
        return Flags[h];
      if (probes == Slots)
        return Classify(n);
    }
    Keys[h] = t;
    Flags[h] = Classify(n);
    return Flags[h];
  }

public:
  // A class met before nearly always sits in its home slot (a node's class
  // number picks it directly): that probe is inline, the rest of the search
  // and the first meeting are not.
  [[gnu::always_inline]] static uint32_t get(const Base *n) {
    if constexpr (std::is_base_of<MatrixAST::CNode, Base>::value) {
      const size_t c = n->ClassIndex;
      if (c != 0) {
        const uint64_t slot = ByIndex[c];
        if (slot >> 32)
          return uint32_t(slot);
        return getIndexedSlow(n, c);
      }
    }
    const std::type_info *t = &typeid(*n);
    const size_t h = slotOf(t);
    if (Keys[h] == t)
      return Flags[h];
    return getSlow(n, t);
  }
};

template <uint32_t (*Classify)(const MatrixAST::CNode *)>
using TNodeClassCache = TClassCache<MatrixAST::CNode, Classify>;

namespace ClassCacheDetail {
template <class T, class Base> uint32_t isClass(const Base *p) {
  return dynamic_cast<const T *>(p) != nullptr;
}
} // namespace ClassCacheDetail

// `dynamic_cast<T *>(p)` of the hot paths, without walking the class tree
// on every call (its type-name compares dominate the folding walks). T
// derives from Base without virtual bases.
template <class T, class Base> bool isa_cached(const Base *p) {
  using B = std::remove_cv_t<Base>;
  return p && TClassCache<B, &ClassCacheDetail::isClass<T, B>>::get(p) != 0;
}

template <class T, class Base>
std::conditional_t<std::is_const<Base>::value, const T, T> *cast_cached(Base *p) {
  using R = std::conditional_t<std::is_const<Base>::value, const T, T>;
  return isa_cached<T>(p) ? static_cast<R *>(p) : nullptr;
}
