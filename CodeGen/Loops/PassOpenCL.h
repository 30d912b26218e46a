// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// OpenCL kernel extraction.
class CPassOpenCL : private CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override {}
};
