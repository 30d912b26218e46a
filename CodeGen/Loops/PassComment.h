// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Comments.
class CPassComment : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};
