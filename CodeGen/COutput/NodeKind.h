// The first class of a list that a node is an instance of, found by casts
// once per dynamic type and then looked up: the writers ask this for every
// node they meet.
#pragma once

#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "CodeGen/IR/MatrixAST.h"

template <class... T> class TNodeKind {
public:
  // 1 + the index of U in the list.
  template <class U> static constexpr int index() {
    int i = 0, r = 0;
    ((++i, r = (r == 0 && std::is_same_v<U, T>) ? i : r), ...);
    return r;
  }

  // 0 when the node is of none of the classes.
  static int of(const MatrixAST::CNode *n) {
    static std::unordered_map<const std::type_info *, int> cache;
    const std::type_info *ti = &typeid(*n);
    auto it = cache.find(ti);
    if (it != cache.end())
      return it->second;
    int k = 0, i = 0;
    ((++i, k = (k == 0 && dynamic_cast<const T *>(n) != nullptr) ? i : k), ...);
    cache.emplace(ti, k);
    return k;
  }

  // The node as U when its kind is U's, else null.
  template <class U, class N> static U *as(int kind, N *n) {
    return kind == index<U>() ? static_cast<U *>(n) : nullptr;
  }
};
