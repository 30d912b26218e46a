#pragma once
// Natural name order of the variables of every scope, so declarations follow
// the names and not the order in which earlier phases made the variables.

#include <cstddef>
#include <memory>

#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CFunction;
}

// Three-way natural comparison: digit runs compare by their value, and a
// digit orders after any other character at the same place.
int CompareNum(const char *a, size_t aLen, const char *b, size_t bLen);

class CPassCOutput_SortVars : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
