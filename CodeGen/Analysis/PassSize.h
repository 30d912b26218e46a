// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Analysis/PassDebugStream.h"

// Size post-processing.
class CPassPostSize : public CPass {
public:
  explicit CPassPostSize(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  // Owned like every pass trace; nothing is written to it yet.
  CPassDebugStream DebugStream;
};

// Size pragmas.
class CPassSizePragmas : public CPassFunc {
public:
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
