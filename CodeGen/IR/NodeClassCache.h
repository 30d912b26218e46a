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

public:
  static uint32_t get(const Base *n) {
    // A node's class number picks its slot directly.
    if constexpr (std::is_base_of<MatrixAST::CNode, Base>::value) {
      const size_t c = n->ClassIndex;
      if (c != 0 && c < MatrixAST::detail::IndexedClasses) {
        static uint64_t byIndex[MatrixAST::detail::IndexedClasses]; // bit 32: known
        uint64_t &slot = byIndex[c];
        if (!(slot >> 32))
          slot = uint64_t(1) << 32 | Classify(n);
        return uint32_t(slot);
      }
    }
    static const std::type_info *keys[Slots];
    static uint32_t flags[Slots];
    const std::type_info *t = &typeid(*n);
    size_t h = (reinterpret_cast<uintptr_t>(t) >> 4) & (Slots - 1);
    for (size_t probes = 0; keys[h]; ++probes, h = (h + 1) & (Slots - 1)) {
      if (keys[h] == t)
        return flags[h];
      if (probes == Slots)
        return Classify(n);
    }
    keys[h] = t;
    flags[h] = Classify(n);
    return flags[h];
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
