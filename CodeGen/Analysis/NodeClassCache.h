// Class tests of hot walks, answered once per dynamic class: a set of flags
// per class, computed by `classify` when the class is first met, then
// looked up by the address of its type information.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <unordered_map>

#include "CodeGen/IR/MatrixAST.h"

template <uint32_t (*Classify)(const MatrixAST::CNode *)> class TNodeClassCache {
public:
  static uint32_t get(const MatrixAST::CNode *n) {
    static std::unordered_map<const std::type_info *, uint32_t> cache;
    const std::type_info *t = &typeid(*n);
    auto it = cache.find(t);
    if (it != cache.end())
      return it->second;
    uint32_t flags = Classify(n);
    cache.emplace(t, flags);
    return flags;
  }
};
