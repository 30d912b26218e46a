// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Size post-processing.
class CPassPostSize : public CPass {
public:
  explicit CPassPostSize(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  using CPass::start;
};

// Size pragmas.
class CPassSizePragmas : public CPassFunc {
public:
  using CPassFunc::start;
};

// Format completion.
class CPassCalcFormat : public CPassFunc {
public:
  using CPassFunc::start;
};
