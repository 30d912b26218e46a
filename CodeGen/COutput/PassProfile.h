// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Profiling instrumentation.
class CPassProfile : public CPass {
public:
  explicit CPassProfile(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override {}
};
