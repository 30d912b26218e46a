// Constant indices outside the array: an access whose index is a constant
// after the propagation and lies outside the constant extent of what it
// reads (for a variable-size array the largest it can be), or below 1 where
// it writes, fails whenever it runs, so the compiler rejects it before loop
// generation turns it into C.
#pragma once

#include <memory>

#include "CodeGen/IR/Pass.h"

class CPassConstIndexCheck : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
