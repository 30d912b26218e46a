// The first class of a list that a node is an instance of, found by casts
// once per dynamic type and then looked up: the writers ask this for every
// node they meet.
#pragma once

#include <type_traits>
#include <cstddef>
#include <cstdint>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/NodeClassCache.h"

template <class... T> class TNodeKind {
  static uint32_t classify(const MatrixAST::CNode *n) {
    int k = 0, i = 0;
    ((++i, k = (k == 0 && dynamic_cast<const T *>(n) != nullptr) ? i : k), ...);
    return uint32_t(k);
  }

public:
  // 1 + the index of U in the list.
  template <class U> static constexpr int index() {
    int i = 0, r = 0;
    ((++i, r = (r == 0 && std::is_same_v<U, T>) ? i : r), ...);
    return r;
  }

  // 0 when the node is of none of the classes.
  static int of(const MatrixAST::CNode *n) { return int(TNodeClassCache<&classify>::get(n)); }

  // The node as U when its kind is U's, else null.
  template <class U, class N> static U *as(int kind, N *n) {
    return kind == index<U>() ? static_cast<U *>(n) : nullptr;
  }
};
