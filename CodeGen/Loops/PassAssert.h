// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Run-time assertions.
class CPassAssert : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};
