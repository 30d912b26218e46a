// The first class of a list that a node is an instance of, found by casts
// once per dynamic type and then looked up: the writers ask this for every
// node they meet.
#pragma once

#include <type_traits>
#include <typeinfo>
#include <cstddef>
#include <cstdint>

#include "CodeGen/IR/MatrixAST.h"

template <class... T> class TNodeKind {
  static constexpr size_t Slots = 1024;

public:
  // 1 + the index of U in the list.
  template <class U> static constexpr int index() {
    int i = 0, r = 0;
    ((++i, r = (r == 0 && std::is_same_v<U, T>) ? i : r), ...);
    return r;
  }

  // 0 when the node is of none of the classes.
  static int of(const MatrixAST::CNode *n) {
    // Open addressing by the type's address: far more slots than classes.
    static const std::type_info *keys[Slots];
    static int kinds[Slots];
    const std::type_info *ti = &typeid(*n);
    size_t h = (reinterpret_cast<uintptr_t>(ti) >> 4) & (Slots - 1);
    while (keys[h]) {
      if (keys[h] == ti)
        return kinds[h];
      h = (h + 1) & (Slots - 1);
    }
    int k = 0, i = 0;
    ((++i, k = (k == 0 && dynamic_cast<const T *>(n) != nullptr) ? i : k), ...);
    keys[h] = ti;
    kinds[h] = k;
    return k;
  }

  // The node as U when its kind is U's, else null.
  template <class U, class N> static U *as(int kind, N *n) {
    return kind == index<U>() ? static_cast<U *>(n) : nullptr;
  }
};
