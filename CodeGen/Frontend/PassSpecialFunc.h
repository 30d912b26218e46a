// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Pragma handling; mode 1, 2 or 3.
class CPassSpecialFunc : public CPassFunc {
public:
  CPassSpecialFunc(CCompileContext &ctx, int mode);
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
