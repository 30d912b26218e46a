// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// C-level simplification; mode 0, 1 or 2.
class CPassCSimplify : public CPassFunc {
public:
  CPassCSimplify(CCompileContext &ctx, int mode);
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
