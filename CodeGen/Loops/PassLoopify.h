// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Loops/PassVarDimOrder.h"

// Loop generation.
class CPassLoopify : public CPass {
public:
  explicit CPassLoopify(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
