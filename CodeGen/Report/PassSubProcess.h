// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// MATLAB Coder import.
class CPassSubProcess : public CPass {
public:
  explicit CPassSubProcess(CCompileContext &ctx);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
