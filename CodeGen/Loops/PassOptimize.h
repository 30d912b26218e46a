// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Optimisation; mode 0, 1 or 2.
class CPassOptimize : public CPass {
public:
  CPassOptimize(CCompileContext &ctx, int mode) : m_Mode(mode) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  int m_Mode;
};
