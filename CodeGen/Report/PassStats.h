// The last phase "stats": brings the report's records of instances and
// variables up to date for the report written right after it.
#pragma once

#include "CodeGen/IR/Pass.h"

class CCompileContext;

class CPassStats : public CPass {
public:
  explicit CPassStats(CCompileContext &ctx) : m_Context(ctx) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  CCompileContext &m_Context;
};
