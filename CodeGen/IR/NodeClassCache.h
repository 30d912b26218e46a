// Class tests of hot walks, answered once per dynamic class: a set of flags
// per class, computed by `classify` when the class is first met, then
// looked up by the address of its type information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "CodeGen/IR/MatrixAST.h"

template <uint32_t (*Classify)(const MatrixAST::CNode *)> class TNodeClassCache {
  // Open addressing by the type's address: far more slots than node classes.
  static constexpr size_t Slots = 1024;

public:
  static uint32_t get(const MatrixAST::CNode *n) {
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
