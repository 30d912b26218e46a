// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Statistics.
class CPassStats : public CPass {
public:
  explicit CPassStats(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
