// OpenCL kernel extraction: marked loop nests run as OpenCL kernels.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassOpenCL : private CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
