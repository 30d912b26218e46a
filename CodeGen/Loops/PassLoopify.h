// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Loop generation.
class CPassLoopify : public CPass {
public:
  explicit CPassLoopify(CCompileContext &ctx);
  using CPass::start;
};

// Dimension order of variables.
class CPassVarDimOrder : public CPassFunc {
public:
  using CPassFunc::start;
};
