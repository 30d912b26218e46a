// Gives every call of a function its own copy of the function, so that
// profiling code counts each call site apart.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassDuplicateFunctions : public CPass {
public:
  explicit CPassDuplicateFunctions(CCompileContext &ctx) : m_Context(ctx) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  CCompileContext &m_Context;
};
