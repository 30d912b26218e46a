// The "c-profile" step: execution counters, profile annotation,
// performance pragmas and cache-simulation calls, each behind its option.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassProfile : public CPass {
public:
  explicit CPassProfile(CCompileContext &ctx) : m_Context(ctx) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  CCompileContext &m_Context;
};
