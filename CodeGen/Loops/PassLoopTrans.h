// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Loop transformations.
class CPassLoopTrans : public CPass {
public:
  explicit CPassLoopTrans(CCompileContext &ctx);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
