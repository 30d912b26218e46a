// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Memory placement.
class CPassMemory : private CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override {}
};
