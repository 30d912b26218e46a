// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Statistics.
class CPassStats : public CPass {
public:
  explicit CPassStats(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
